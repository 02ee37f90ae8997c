// The per-kind time limits of tests, read from the environment, and how a
// duration is judged against them.
#ifndef RUNNER_TIME_TIME_LIMITS_H_
#define RUNNER_TIME_TIME_LIMITS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "runner/time/duration.h"

namespace runner {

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

DurationLevel classify_duration(const TimingSettings& settings, TestKind kind,
                                Duration duration);

// Exported for tests only.
namespace detail {

// The limits `settings` give tests of `kind` (60 and 120 seconds for
// Unknown).
TimeLimits limits_for(const TimingSettings& settings, TestKind kind);

}  // namespace detail
}  // namespace runner

#endif  // RUNNER_TIME_TIME_LIMITS_H_
