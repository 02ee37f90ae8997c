/*
 * Settles how many tests may run at once: a value in the environment variable decides, and without
 * one the processor count does, raised to 1 if it is reported as 0.
 */
#include "runner/run/thread_count.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/thread.h"
#include "runner/options.h"

#include "text/number.h"

namespace runner {

std::optional<std::size_t> detail::parse_thread_count(std::string_view text) {
  std::uint64_t value = 0;
  textkit::NumberError error{};
  if (!textkit::parse_unsigned(text, &value, &error)) return std::nullopt;
  // Where size_t has 32 bits, the cast below would turn 2^32 into 0, so larger values are refused
  // first.
  if (value == 0 || value > SIZE_MAX) return std::nullopt;
  return static_cast<std::size_t>(value);
}

bool default_concurrency(const platform::EnvReader& env, std::size_t* count,
                         std::string* error) {
  if (const std::optional<std::string> value = env(kThreadsVariable)) {
    const std::optional<std::size_t> parsed =
        detail::parse_thread_count(*value);
    if (!parsed.has_value()) {
      *error = std::string(kThreadsVariable) + " is `" + *value +
               "`, should be a positive integer.";
      // No fallback to the processor count here; `count` stays unwritten.
      return false;
    }
    *count = *parsed;
    return true;
  }
  *count = std::max(1U, platform::logical_processor_count());
  return true;
}

}  // namespace runner
