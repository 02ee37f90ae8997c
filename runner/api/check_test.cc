#include "runner/api/check.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace runner {
namespace {

// The message of the failure `body` raises; empty when it raises none.
template <typename Body>
std::string failure_of(Body body) {
  try {
    body();
  } catch (const TestFailure& failure) {
    return failure.message();
  }
  return "";
}

TEST(CheckEq, IntegersCompareByValueAcrossTypes) {
  EXPECT_EQ(failure_of([] { check_eq(std::uint64_t{3}, 3); }), "");
  EXPECT_EQ(failure_of([] { check_eq(short{-2}, -2L); }), "");
  // -1 and the largest unsigned value differ, whatever a conversion says.
  EXPECT_EQ(failure_of([] {
              check_eq(-1, std::numeric_limits<std::uint64_t>::max());
            }),
            "assertion `left == right` failed\n  left: -1\n right: "
            "18446744073709551615");
  EXPECT_EQ(failure_of([] { check_eq('a', 98, "letters"); }),
            "assertion `left == right` failed: letters\n  left: 97\n right: "
            "98");
}

TEST(CheckEq, TextIsQuotedWithEscapes) {
  EXPECT_EQ(failure_of([] { check_eq(std::string("same"), "same"); }), "");
  EXPECT_EQ(failure_of([] { check_eq("a\"b\\\n\t\x1b\xc3\xa9", "x"); }),
            "assertion `left == right` failed\n  left: "
            "\"a\\\"b\\\\\\n\\t\\u{1b}\xc3\xa9\"\n right: \"x\"");
}

}  // namespace
}  // namespace runner
