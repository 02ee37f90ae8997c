#include "runner/api/check.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runner/run/capture.h"
#include "runner/testing/failure_of.h"

namespace runner {
namespace {

using support::failure_of;

TEST(CheckEq, IntegersCompareByValueAcrossTypes) {
  EXPECT_EQ(failure_of([] { check_eq(std::uint64_t{3}, 3); }), "");
  EXPECT_EQ(failure_of([] { check_eq(short{-2}, -2L); }), "");
  // -1 and the largest unsigned value differ, whatever a conversion says.
  EXPECT_EQ(failure_of([] {
              check_eq(-1, std::numeric_limits<std::uint64_t>::max());
            }),
            "assertion `left == right` failed\n  left: -1\n right: "
            "18446744073709551615");
}

TEST(CheckEq, TextIsQuotedWithEscapes) {
  EXPECT_EQ(failure_of([] { check_eq(std::string("same"), "same"); }), "");
  EXPECT_EQ(failure_of([] { check_eq("a\"b\\\n\t\x1b\xc3\xa9", "x"); }),
            "assertion `left == right` failed\n  left: "
            "\"a\\\"b\\\\\\n\\t\\u{1b}\xc3\xa9\"\n right: \"x\"");
}

TEST(Checks, MessageForms) {
  struct Case {
    const char* name;
    std::function<void()> check;
    const char* message;
  } const kCases[] = {
      {"eq with message",
       [] {
         check_eq(-1, 2, "exit code", {"f", 1, 2});
       },
       "assertion `left == right` failed: exit code\n  left: -1\n right: 2"},
      {"eq",
       [] {
         check_eq(3, 2, std::nullopt, {"f", 1, 2});
       },
       "assertion `left == right` failed\n  left: 3\n right: 2"},
      {"bytes",
       [] { check_eq_bytes("hi", std::string("\0\xff", 2), std::nullopt, {}); },
       "assertion `left == right` failed\n  left: [104, 105]\n right: [0, "
       "255]"},
      {"empty bytes", [] { check_eq_bytes("", "a", "m", {}); },
       "assertion `left == right` failed: m\n  left: []\n right: [97]"},
      {"check", [] { check(false, "path.exists()", {}); },
       "assertion failed: path.exists()"},
      {"expect_ok",
       [] { expect_ok("os error 2 (os): No such file", "reading", {}); },
       "reading: os error 2 (os): No such file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const CaptureSink sink = std::make_shared<CapturedOutput>();
    const CaptureSink previous = set_capture_sink(sink);
    try {
      c.check();
      ADD_FAILURE() << "did not fail";
    } catch (const TestFailure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
    set_capture_sink(previous);
    // The report went to the sink before the throw.
    EXPECT_NE(sink->contents().find(std::string(":\n") + c.message + "\n"),
              std::string::npos);
  }
  check_eq(1, 1, std::nullopt, {});
  check_eq_bytes("a", "a", std::nullopt, {});
  check(true, "x", {});
  expect_ok(std::nullopt, "m", {});
}

}  // namespace
}  // namespace runner
