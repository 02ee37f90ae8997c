/*
 * Reads warn and critical limits in milliseconds from environment variables of the form
 * "warn,critical", and grades durations against them. Reading the settings starts from the
 * built-in defaults, and each variable that is set replaces the pair of its own kind. The result
 * reaches the caller only after all three variables were accepted, so a failure leaves the
 * caller's settings as they were. Grading first picks the pair for the test's kind, then compares.
 */
#include "runner/time/time_limits.h"

#include <cstdint>
#include <limits>

#include "text/number.h"

namespace runner {
namespace {

// Limits beyond what a Duration can hold mean "never reached": saturating
// keeps the order of warn and critical instead of wrapping around.
Duration saturating_millis(std::uint64_t millis) {
  // Duration::max() is 9223372036854775807 ns, which truncates to 9223372036854 ms; one
  // millisecond more would overflow the conversion to nanoseconds.
  constexpr auto kMaxMillis = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max())
          .count());
  if (millis > kMaxMillis) return Duration::max();
  return std::chrono::milliseconds(static_cast<std::int64_t>(millis));
}

}  // namespace

bool read_time_limits(std::string_view variable, const platform::EnvReader& env,
                      std::optional<TimeLimits>* limits, std::string* error) {
  // Cleared first, so an unset variable or an error leaves no older limits behind.
  limits->reset();
  const std::optional<std::string> value = env(variable);
  if (!value) return true;

  // Splits at the first comma only: "1,2,3" becomes "1" and "2,3", and the second part then fails
  // as a number.
  const std::size_t comma = value->find(',');
  if (comma == std::string::npos) {
    *error = "Duration variable " + std::string(variable) +
             " expected to have 2 numbers separated by comma, but got " +
             *value;
    return false;
  }
  const std::string_view text = *value;
  const std::string_view parts[2] = {text.substr(0, comma),
                                     text.substr(comma + 1)};
  std::uint64_t numbers[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    textkit::NumberError number_error{};
    if (!textkit::parse_unsigned(parts[i], &numbers[i], &number_error)) {
      *error = "Duration value in variable " + std::string(variable) +
               " is expected to be a number, but got " + std::string(parts[i]);
      return false;
    }
  }
  // Compares the raw numbers, before saturation could make them equal:
  // "18446744073709551615,9223372036855" is refused although both would become Duration::max().
  // Equal limits pass.
  if (numbers[0] > numbers[1]) {
    *error =
        "Test execution warn time should be less or equal to the critical time";
    return false;
  }
  *limits =
      TimeLimits{saturating_millis(numbers[0]), saturating_millis(numbers[1])};
  return true;
}

bool timing_settings_from_environment(bool enforce,
                                      const platform::EnvReader& env,
                                      TimingSettings* settings,
                                      std::string* error) {
  TimingSettings result;
  result.enforce = enforce;
  const struct {
    std::string_view variable;
    TimeLimits* limits;
  } kinds[] = {
      {kUnitTimeVariable, &result.unit},
      {kIntegrationTimeVariable, &result.integration},
      {kDoctestTimeVariable, &result.doctest},
  };
  for (const auto& kind : kinds) {
    std::optional<TimeLimits> limits;
    if (!read_time_limits(kind.variable, env, &limits, error)) return false;
    if (limits) *kind.limits = *limits;
  }
  *settings = result;
  return true;
}

TimeLimits detail::limits_for(const TimingSettings& settings, TestKind kind) {
  switch (kind) {
    case TestKind::Unit:
      return settings.unit;
    case TestKind::Integration:
      return settings.integration;
    case TestKind::Doctest:
      return settings.doctest;
    case TestKind::Unknown:
      break;
  }
  // Unknown tests end up here; neither the settings nor the environment change this pair.
  return TimeLimits{std::chrono::seconds(60), std::chrono::seconds(120)};
}

DurationLevel classify_duration(const TimingSettings& settings, TestKind kind,
                                Duration duration) {
  const TimeLimits limits = detail::limits_for(settings, kind);
  // Critical comes first because a duration that reaches it has reached warn too. With the default
  // unit limits 50 ms is Warn and 100 ms is Critical; limits of 0,0 make even a zero duration
  // Critical. The enforce flag plays no part here.
  if (duration >= limits.critical) return DurationLevel::Critical;
  if (duration >= limits.warn) return DurationLevel::Warn;
  return DurationLevel::Normal;
}

}  // namespace runner
