/*
 * Checks how limit variables are parsed, how they combine with the defaults, and how durations are
 * graded. FakeEnv stands in for the process environment, so no test depends on or changes real
 * variables, and its list of reads shows which names were asked for and in what order. The parsing
 * tests work on one variable at a time, the settings tests on all three together. The last two
 * tests need no environment and build their settings directly.
 */
#include "runner/time/time_limits.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// An environment made of a fixed table; records which variables were read.
struct FakeEnv {
  // The transparent comparator lets find() take the string_view name without building a
  // std::string.
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> reads;

  platform::EnvReader reader() {
    // Captures this, so the FakeEnv must outlive the reader and stay where it is; the tests pass
    // the reader as a temporary to the call that uses it.
    return [this](std::string_view name) -> std::optional<std::string> {
      reads.emplace_back(name);
      const auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(ReadTimeLimits, AcceptedValues) {
  // A leading plus is accepted, and leading zeros do not switch to octal: "010" is ten. In the
  // last row, 9223372036854 is the largest millisecond count that still converts exactly, while
  // 18446744073709551615, the largest 64-bit value, parses and then saturates.
  const struct {
    const char* value;
    Duration warn;
    Duration critical;
  } kCases[] = {
      {"500,2000", milliseconds(500), milliseconds(2000)},
      {"+500,2000", milliseconds(500), milliseconds(2000)},
      {"500,+2000", milliseconds(500), milliseconds(2000)},
      {"0,0", Duration::zero(), Duration::zero()},
      {"7,7", milliseconds(7), milliseconds(7)},
      {"007,010", milliseconds(7), milliseconds(10)},
      // Beyond what a duration holds: saturated, never wrapped around.
      {"9223372036854,18446744073709551615", milliseconds(9223372036854),
       Duration::max()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    FakeEnv env;
    env.values["GOLDEN_TIME_UNIT"] = c.value;
    std::optional<TimeLimits> limits;
    std::string error;
    ASSERT_TRUE(
        read_time_limits("GOLDEN_TIME_UNIT", env.reader(), &limits, &error))
        << error;
    // Must stop the test on failure, because the next lines dereference limits.
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->warn, c.warn);
    EXPECT_EQ(limits->critical, c.critical);
  }
}

TEST(ReadTimeLimits, RejectedValuesGiveExactMessages) {
  // The number message quotes just the part that failed, while the comma message below quotes the
  // whole value.
  const std::string kNumber =
      "Duration value in variable GOLDEN_TIME_DOCTEST is expected to be a "
      "number, but got ";
  const std::string kComma =
      "Duration variable GOLDEN_TIME_DOCTEST expected to have 2 numbers "
      "separated by comma, but got ";
  // Blanks are not trimmed, and an empty value counts as set but without a comma. When both parts
  // are bad the first is named: "a,b" reports "a", and of the two overlong numbers
  // 18446744073709551616, one past the 64-bit maximum, is the one quoted. The last row parses well
  // and fails on order alone.
  const struct {
    const char* value;
    std::string message;
  } kCases[] = {
      {"500;2000", kComma + "500;2000"},
      {"", kComma},
      {"500", kComma + "500"},
      {" 500,2000", kNumber + " 500"},
      {"500,2000 ", kNumber + "2000 "},
      {"-1,5", kNumber + "-1"},
      {"5,-1", kNumber + "-1"},
      {",5", kNumber},
      {"5,", kNumber},
      {"1,2,3", kNumber + "2,3"},
      {"a,b", kNumber + "a"},
      {"+,1", kNumber + "+"},
      {"++1,2", kNumber + "++1"},
      {"1.5,2", kNumber + "1.5"},
      {"18446744073709551616,18446744073709551617",
       kNumber + "18446744073709551616"},
      {"2000,500",
       "Test execution warn time should be less or equal to the critical "
       "time"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    FakeEnv env;
    env.values["GOLDEN_TIME_DOCTEST"] = c.value;
    std::optional<TimeLimits> limits;
    std::string error;
    EXPECT_FALSE(
        read_time_limits("GOLDEN_TIME_DOCTEST", env.reader(), &limits, &error));
    EXPECT_EQ(error, c.message);
    // A refused value must not leave a half-read pair, such as the valid 5 of "5,-1".
    EXPECT_FALSE(limits.has_value());
  }
}

TEST(ReadTimeLimits, UnsetVariableGivesNothing) {
  FakeEnv env;
  // Starts out filled, so the check below proves that the call empties it rather than leaving it
  // alone.
  std::optional<TimeLimits> limits = TimeLimits{};
  std::string error;
  ASSERT_TRUE(
      read_time_limits("GOLDEN_TIME_UNIT", env.reader(), &limits, &error));
  EXPECT_FALSE(limits.has_value());
  EXPECT_EQ(error, "");
}

TEST(TimingSettingsFromEnvironment, DefaultsWhenNothingIsSet) {
  FakeEnv env;
  TimingSettings settings;
  // Zeroed so that the 50 and 100 ms expected below can come only from the call, not from what the
  // caller passed in.
  settings.unit = {};
  std::string error;
  ASSERT_TRUE(
      timing_settings_from_environment(true, env.reader(), &settings, &error));
  EXPECT_TRUE(settings.enforce);
  EXPECT_EQ(settings.unit, (TimeLimits{milliseconds(50), milliseconds(100)}));
  EXPECT_EQ(settings.integration,
            (TimeLimits{milliseconds(500), milliseconds(1000)}));
  EXPECT_EQ(settings.doctest,
            (TimeLimits{milliseconds(500), milliseconds(1000)}));
  // Each variable is read exactly once, in the order that also decides which error is reported
  // first.
  EXPECT_EQ(env.reads, (std::vector<std::string>{"GOLDEN_TIME_UNIT",
                                                 "GOLDEN_TIME_INTEGRATION",
                                                 "GOLDEN_TIME_DOCTEST"}));
}

TEST(TimingSettingsFromEnvironment, EachVariableOverridesItsKindOnly) {
  FakeEnv env;
  // Zero limits are a real setting, unlike an unset variable: this pair replaces the default 500
  // and 1000 ms, while the unit pair, with no variable set, keeps its default.
  env.values["GOLDEN_TIME_INTEGRATION"] = "0,0";
  env.values["GOLDEN_TIME_DOCTEST"] = "1,2";
  TimingSettings settings;
  std::string error;
  ASSERT_TRUE(
      timing_settings_from_environment(false, env.reader(), &settings, &error));
  EXPECT_FALSE(settings.enforce);
  EXPECT_EQ(settings.unit, (TimeLimits{milliseconds(50), milliseconds(100)}));
  EXPECT_EQ(settings.integration, (TimeLimits{}));
  EXPECT_EQ(settings.doctest, (TimeLimits{milliseconds(1), milliseconds(2)}));
}

TEST(TimingSettingsFromEnvironment, FirstMalformedVariableIsReported) {
  FakeEnv env;
  // All three values are malformed, each in its own way: no comma, not a number, and warn above
  // critical. The message therefore shows which variable was reached first.
  env.values["GOLDEN_TIME_UNIT"] = "1";
  env.values["GOLDEN_TIME_INTEGRATION"] = "x,1";
  env.values["GOLDEN_TIME_DOCTEST"] = "5,1";
  const TimingSettings before;
  TimingSettings settings = before;
  std::string error;
  EXPECT_FALSE(
      timing_settings_from_environment(true, env.reader(), &settings, &error));
  EXPECT_EQ(error,
            "Duration variable GOLDEN_TIME_UNIT expected to have 2 numbers "
            "separated by comma, but got 1");
  // The call asked for enforce = true while before holds false, so even that one field being
  // written early would show up here.
  EXPECT_EQ(settings, before);

  // With the unit variable unset, reading gets past it and stops at the next malformed one; the
  // new message replaces the old text in error.
  env.values.erase("GOLDEN_TIME_UNIT");
  EXPECT_FALSE(
      timing_settings_from_environment(true, env.reader(), &settings, &error));
  EXPECT_EQ(error,
            "Duration value in variable GOLDEN_TIME_INTEGRATION is expected to "
            "be a number, but got x");
}

TEST(LimitsFor, EveryKind) {
  TimingSettings settings;
  // Six different numbers, so a limit taken from the wrong kind, or warn swapped with critical,
  // cannot match by chance.
  settings.unit = {milliseconds(1), milliseconds(2)};
  settings.integration = {milliseconds(3), milliseconds(4)};
  settings.doctest = {milliseconds(5), milliseconds(6)};
  EXPECT_EQ(detail::limits_for(settings, TestKind::Unit), settings.unit);
  EXPECT_EQ(detail::limits_for(settings, TestKind::Integration),
            settings.integration);
  EXPECT_EQ(detail::limits_for(settings, TestKind::Doctest), settings.doctest);
  EXPECT_EQ(detail::limits_for(settings, TestKind::Unknown),
            (TimeLimits{seconds(60), seconds(120)}));
}

TEST(ClassifyDuration, BoundariesIncludeEquality) {
  const TimingSettings defaults;
  TimingSettings zero;
  // Both limits become zero, the one case here where a zero duration reaches critical.
  zero.integration = {};
  // The same 700 ms gets three levels: Warn for integration (500 to 1000 ms), Critical for unit
  // (above 100 ms) and Normal for unknown (below 60 s). The row one nanosecond under 500 ms and
  // the row at exactly 500 ms pin the warn boundary from both sides.
  const struct {
    const char* label;
    const TimingSettings* settings;
    TestKind kind;
    Duration duration;
    DurationLevel level;
  } kCases[] = {
      {"0.3 s", &defaults, TestKind::Integration, milliseconds(300),
       DurationLevel::Normal},
      {"just below warn", &defaults, TestKind::Integration,
       milliseconds(500) - nanoseconds(1), DurationLevel::Normal},
      {"warn exactly", &defaults, TestKind::Integration, milliseconds(500),
       DurationLevel::Warn},
      {"0.7 s", &defaults, TestKind::Integration, milliseconds(700),
       DurationLevel::Warn},
      {"999 ms", &defaults, TestKind::Integration, milliseconds(999),
       DurationLevel::Warn},
      {"1 s exactly", &defaults, TestKind::Integration, seconds(1),
       DurationLevel::Critical},
      {"unit 0.7 s", &defaults, TestKind::Unit, milliseconds(700),
       DurationLevel::Critical},
      {"unknown 0.7 s", &defaults, TestKind::Unknown, milliseconds(700),
       DurationLevel::Normal},
      {"unknown 60 s", &defaults, TestKind::Unknown, seconds(60),
       DurationLevel::Warn},
      {"unknown 120 s", &defaults, TestKind::Unknown, seconds(120),
       DurationLevel::Critical},
      {"zero limits, zero duration", &zero, TestKind::Integration,
       Duration::zero(), DurationLevel::Critical},
  };
  for (const auto& c : kCases) {
    // The label identifies the row, since several rows share a duration or a level.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(classify_duration(*c.settings, c.kind, c.duration), c.level);
  }
}

}  // namespace
}  // namespace runner
