/*
 * Works out a thread count of at least 1, from the variable named by kThreadsVariable when it is
 * set and otherwise from the number of logical processors.
 */
#include "runner/console/thread_count.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/thread.h"
#include "runner/options.h"

namespace runner {

std::optional<std::size_t> parse_thread_count(std::string_view text) {
  // One leading plus is accepted: "+4" gives 4, while "+" alone leaves nothing and is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because value * 10 + digit would otherwise wrap and pass
    // as a small number.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // The upper bound matters where size_t is narrower than 64 bits.
  if (value == 0 || value > SIZE_MAX) return std::nullopt;
  return static_cast<std::size_t>(value);
}

bool default_concurrency(const platform::EnvReader& env, std::size_t* count,
                         std::string* error) {
  if (const std::optional<std::string> value = env(kThreadsVariable)) {
    const std::optional<std::size_t> parsed = parse_thread_count(*value);
    // A value that is set but unusable, such as "0", is an error and does not fall back to the
    // processor count.
    if (!parsed.has_value()) {
      *error = std::string(kThreadsVariable) + " is `" + *value +
               "`, should be a positive integer.";
      return false;
    }
    *count = *parsed;
    return true;
  }
  *count = std::max(1U, platform::logical_processor_count());
  return true;
}

}  // namespace runner
