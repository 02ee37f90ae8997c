/*
 * Checks which texts are accepted as a thread count, from signs and leading zeros to overflow.
 */
#include "runner/run/thread_count.h"

#include <cstddef>
#include <optional>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(ThreadCount, ParsesPositiveIntegersOnly) {
  struct Case {
    const char* text;
    // The two long rows sit on either side of the 64-bit limit: 2^64-1 is accepted and 2^64 is
    // refused. Spaces are not trimmed on either side.
    std::optional<std::size_t> expected;
  } const kCases[] = {
      {"4", 4},
      {"+4", 4},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"-1", std::nullopt},
      {"4 ", std::nullopt},
      {" 4", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++4", std::nullopt},
      {"four", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::parse_thread_count(c.text), c.expected);
  }
}

}  // namespace
}  // namespace runner
