#include "runner/time/duration.h"

#include <charconv>

namespace runner {
namespace {

// Whole seconds plus nanoseconds over 1e9, as the reports define it.
double seconds_of(Duration duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - whole;
  return static_cast<double>(whole.count()) +
         static_cast<double>(nanos.count()) / 1e9;
}

// std::to_chars rounds the double's exact value, ties to even, independent
// of the locale.
std::string format_fixed(Duration duration, int decimals) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, seconds_of(duration),
                    std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  text.push_back('s');
  return text;
}

}  // namespace

std::string format_test_duration(Duration duration) {
  return format_fixed(duration, 3);
}

std::string format_run_duration(Duration duration) {
  return format_fixed(duration, 2);
}

std::string format_seconds_shortest(Duration duration) {
  // Fixed notation without a precision is the shortest text that reads back
  // as the same double, and never uses an exponent.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, seconds_of(duration),
                    std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace runner
