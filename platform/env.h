// Reading the process environment. The only reader of environment variables.
#ifndef PLATFORM_ENV_H_
#define PLATFORM_ENV_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The variable's value when it is set and valid UTF-8; otherwise nothing.
std::optional<std::string> get_env(std::string_view name);

// A seam for code that reads variables: tests hand in a fake table instead of
// changing the process environment.
using EnvReader = std::function<std::optional<std::string>(std::string_view)>;

// An EnvReader over the real environment.
EnvReader process_env();

}  // namespace platform

#endif  // PLATFORM_ENV_H_
