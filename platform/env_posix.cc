#include <cstdlib>

#include "platform/env.h"

#include "text/utf8.h"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  // Such a name could only match a different variable (getenv compares up to
  // the first '=' of an entry) or be cut short at the NUL.
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string key(name);
  // getenv races only with changes to the environment, and the programs
  // never change their own (the check cannot know that).
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || !textkit::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

EnvReader process_env() {
  return [](std::string_view name) { return get_env(name); };
}

}  // namespace platform
