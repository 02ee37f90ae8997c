// Test durations: their texts, the per-kind time limits and how a duration is
// judged against them.
#ifndef RUNNER_TIME_TIME_LIMITS_H_
#define RUNNER_TIME_TIME_LIMITS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace runner {

// Nanosecond resolution; whole seconds plus nanoseconds.
using Duration = std::chrono::nanoseconds;

// Where a test comes from; decides its time limits.
enum class TestKind : std::uint8_t {
  Unit,
  Integration,
  Doctest,
  Unknown
};

struct TimeLimits {
  Duration warn{};
  Duration critical{};
  friend bool operator==(const TimeLimits&, const TimeLimits&) = default;
};

struct TimingSettings {
  bool enforce = false;  // --ensure-time
  TimeLimits unit{std::chrono::milliseconds(50),
                  std::chrono::milliseconds(100)};
  TimeLimits integration{std::chrono::milliseconds(500),
                         std::chrono::milliseconds(1000)};
  TimeLimits doctest{std::chrono::milliseconds(500),
                     std::chrono::milliseconds(1000)};
  friend bool operator==(const TimingSettings&,
                         const TimingSettings&) = default;
};

enum class DurationLevel {
  Normal,
  Warn,
  Critical
};

inline constexpr std::string_view kUnitTimeVariable = "GOLDEN_TIME_UNIT";
inline constexpr std::string_view kIntegrationTimeVariable =
    "GOLDEN_TIME_INTEGRATION";
inline constexpr std::string_view kDoctestTimeVariable = "GOLDEN_TIME_DOCTEST";

// Reads one limit variable. Returns false with the exact message in *error
// when its value is malformed; otherwise true, with *limits empty when the
// variable is not set (or not valid UTF-8).
[[nodiscard]] bool read_time_limits(std::string_view variable,
                                    const platform::EnvReader& env,
                                    std::optional<TimeLimits>* limits,
                                    std::string* error);

// Reads the unit, integration and doctest variables in that order; the first
// malformed one gives false and its message.
[[nodiscard]] bool timing_settings_from_environment(
    bool enforce, const platform::EnvReader& env, TimingSettings* settings,
    std::string* error);

TimeLimits limits_for(const TimingSettings& settings, TestKind kind);
DurationLevel classify_duration(const TimingSettings& settings, TestKind kind,
                                Duration duration);

// "0.512s": seconds with three decimals, ties to even.
std::string format_test_duration(Duration duration);
// "0.53s": seconds with two decimals, ties to even.
std::string format_run_duration(Duration duration);
// Seconds as the shortest round-trip decimal, positional: "0", "1.5",
// "0.00000025". Used by the JSON and JUnit reports.
std::string format_seconds_shortest(Duration duration);

// The monotonic clock behind every duration; a seam so tests can drive time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The process's real monotonic clock.
const Clock& real_clock();

}  // namespace runner

#endif  // RUNNER_TIME_TIME_LIMITS_H_
