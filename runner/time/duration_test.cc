/*
 * Checks the duration formatters against tables of exact texts. The first table gives each
 * duration to both the three-decimal and the two-decimal form, so a row shows how one value rounds
 * at two places; the second covers the shortest round-trip form. The rows run from zero to
 * Duration::max().
 */
#include "runner/time/duration.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// The texts are computed from the double value whole seconds + nanoseconds /
// 1e9 and rounded on its exact binary value; exact halves go to even.
TEST(FormatDuration, TestAndRunTexts) {
  // 12.345 has no exact binary form and its double lies slightly above, so two decimals give 12.35
  // although a decimal tie to even would give 12.34.
  const struct {
    Duration duration;
    const char* test_text;
    const char* run_text;
  } kCases[] = {
      {Duration::zero(), "0.000s", "0.00s"},
      {milliseconds(512), "0.512s", "0.51s"},
      {seconds(1), "1.000s", "1.00s"},
      {milliseconds(12345), "12.345s", "12.35s"},
      {milliseconds(530), "0.530s", "0.53s"},
      {milliseconds(731), "0.731s", "0.73s"},
      // Exact halves: 0.0625, 0.1875, 0.125, 0.375.
      {nanoseconds(62500000), "0.062s", "0.06s"},
      {nanoseconds(187500000), "0.188s", "0.19s"},
      {milliseconds(125), "0.125s", "0.12s"},
      {milliseconds(375), "0.375s", "0.38s"},
      {milliseconds(625), "0.625s", "0.62s"},
      // Not exact halves in binary: 1.0005 lies below, 1.9995 and 0.005 above.
      {nanoseconds(1000500000), "1.000s", "1.00s"},
      {nanoseconds(1999500000), "2.000s", "2.00s"},
      {milliseconds(5), "0.005s", "0.01s"},
      {nanoseconds(999999999), "1.000s", "1.00s"},
      {nanoseconds(1), "0.000s", "0.00s"},
      {seconds(86400), "86400.000s", "86400.00s"},
      {Duration::max(), "9223372036.855s", "9223372036.85s"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.test_text);
    // The left side is a std::string, so the text is compared by content, not by pointer.
    EXPECT_EQ(format_test_duration(c.duration), c.test_text);
    EXPECT_EQ(format_run_duration(c.duration), c.run_text);
  }
}

TEST(FormatSecondsShortest, PositionalShortestRoundTrip) {
  // Doubles near 123456789 lie about 15 ns apart, so 123456789.012345678 s cannot keep its last
  // digit; the shorter text already reads back as the same double.
  const struct {
    Duration duration;
    const char* text;
  } kCases[] = {
      {Duration::zero(), "0"},
      {milliseconds(1500), "1.5"},
      {seconds(2), "2"},
      {nanoseconds(250), "0.00000025"},
      {nanoseconds(1), "0.000000001"},
      {milliseconds(1250), "1.25"},
      {milliseconds(512), "0.512"},
      {nanoseconds(999999999), "0.999999999"},
      {nanoseconds(1000500000), "1.0005"},
      {seconds(86400), "86400"},
      {nanoseconds(123456789012345678), "123456789.01234567"},
      {Duration::max(), "9223372036.854776"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_seconds_shortest(c.duration), c.text);
  }
}

}  // namespace
}  // namespace runner
