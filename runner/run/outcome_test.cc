/*
 * Checks how the verdict on one test is reached, without running a real body or thread. A table
 * feeds compute_outcome a descriptor, a body end, optional limit settings and an optional
 * duration, and compares the result with the expected outcome. Its rows go from the three
 * should-panic modes, through the exact wording of failure messages, to the time limit laid over
 * the verdict. The second test covers outcome_after_join, which takes a finished verdict and may
 * still turn it into a failure.
 */
#include "runner/run/outcome.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The source position is fixed so that the rows can spell out the "at src/t.cc:10:4" suffix. The
// expected text is set in every mode, but compute_outcome reads it only under YesWithMessage.
TestDescriptor descriptor(ShouldPanic mode, std::string expected = "") {
  TestDescriptor d;
  d.name = "t";
  d.source_path = "src/t.cc";
  d.start_line = 10;
  d.start_col = 4;
  d.should_panic = mode;
  d.set_should_panic_message(std::move(expected));
  d.kind = TestKind::Integration;
  return d;
}

TEST(ComputeOutcome, FollowsEveryRule) {
  const BodyEnd returned{BodyEnd::Kind::Returned, {}};
  const auto failed = [](std::string text) {
    return BodyEnd{BodyEnd::Kind::Failed, std::move(text)};
  };
  // For an opaque failure the payload names a type, so the message shows it between backquotes
  // instead of in the escaped quoted form.
  const BodyEnd opaque{BodyEnd::Kind::FailedOpaque, "int"};
  TestDescriptor no_path = descriptor(ShouldPanic::Yes);
  // An empty path drops the whole position suffix, even though the line and column are still 10
  // and 4.
  no_path.source_path = {};
  // The two settings differ only in `enforce`. The same passing body fails at 1000 ms under the
  // first and stays ok at 5 s under the second.
  const TimingSettings enforce{.enforce = true};
  const TimingSettings report_only{};
  const std::string not_panicked =
      "test did not panic as expected at src/t.cc:10:4";

  // An empty `timing` or an empty `duration` is enough to leave the limit out, as the last row
  // shows with enforced settings and no measurement. The limit also touches only an ok verdict: a
  // body that failed unexpectedly keeps its own failure after 5 s, while an expected panic counts
  // as ok first and is then limited at 2 s.
  struct Case {
    const char* name;
    TestDescriptor descriptor;
    BodyEnd end;
    std::optional<TimingSettings> timing;
    std::optional<Duration> duration;
    TestOutcome expected;
  } const kCases[] = {
      {"no: returned",
       descriptor(ShouldPanic::No),
       returned,
       {},
       {},
       TestOutcome::ok()},
      {"no: failed",
       descriptor(ShouldPanic::No),
       failed("x"),
       {},
       {},
       TestOutcome::failed()},
      {"no: opaque",
       descriptor(ShouldPanic::No),
       opaque,
       {},
       {},
       TestOutcome::failed()},
      {"yes: failed",
       descriptor(ShouldPanic::Yes),
       failed("x"),
       {},
       {},
       TestOutcome::ok()},
      {"yes: opaque",
       descriptor(ShouldPanic::Yes),
       opaque,
       {},
       {},
       TestOutcome::ok()},
      {"yes: returned",
       descriptor(ShouldPanic::Yes),
       returned,
       {},
       {},
       TestOutcome::failed_with(not_panicked)},
      {"yes: returned, no path",
       no_path,
       returned,
       {},
       {},
       TestOutcome::failed_with("test did not panic as expected")},
      {"message: returned",
       descriptor(ShouldPanic::YesWithMessage, "boom"),
       returned,
       {},
       {},
       TestOutcome::failed_with(not_panicked)},
      {"message: contained",
       descriptor(ShouldPanic::YesWithMessage, "boom"),
       failed("a boom here"),
       {},
       {},
       TestOutcome::ok()},
      {"message: empty expected",
       descriptor(ShouldPanic::YesWithMessage, ""),
       failed("anything"),
       {},
       {},
       TestOutcome::ok()},
      {"message: case differs",
       descriptor(ShouldPanic::YesWithMessage, "Boom"),
       failed("boom"),
       {},
       {},
       TestOutcome::failed_with("panic did not contain expected string\n"
                                "      panic message: \"boom\"\n"
                                " expected substring: \"Boom\"")},
      {"message: quoted forms",
       descriptor(ShouldPanic::YesWithMessage, "a\"b"),
       failed("tab\there\r\n\\ \x01 \x7f \xc3\xa9 \xff"),
       {},
       {},
       TestOutcome::failed_with("panic did not contain expected string\n"
                                "      panic message: \"tab\\there\\r\\n\\\\ "
                                "\\u{1} \\u{7f} \xc3\xa9 "
                                "\xef\xbf\xbd\"\n"
                                " expected substring: \"a\\\"b\"")},
      {"message: nul",
       descriptor(ShouldPanic::YesWithMessage, "x"),
       failed(std::string("a\0b", 3)),
       {},
       {},
       TestOutcome::failed_with("panic did not contain expected string\n"
                                "      panic message: \"a\\0b\"\n"
                                " expected substring: \"x\"")},
      {"message: opaque",
       descriptor(ShouldPanic::YesWithMessage, "boom"),
       opaque,
       {},
       {},
       TestOutcome::failed_with("expected panic with string value,\n"
                                " found non-string value: `int`\n"
                                "     expected substring: \"boom\"")},
      {"time: at critical", descriptor(ShouldPanic::No), returned, enforce,
       milliseconds(1000), TestOutcome::time_limit_exceeded()},
      {"time: below critical", descriptor(ShouldPanic::No), returned, enforce,
       milliseconds(999), TestOutcome::ok()},
      {"time: failure stays", descriptor(ShouldPanic::No), failed("x"), enforce,
       seconds(5), TestOutcome::failed()},
      {"time: expected panic is ok, then limited", descriptor(ShouldPanic::Yes),
       failed("x"), enforce, seconds(2), TestOutcome::time_limit_exceeded()},
      {"time: message failure stays",
       descriptor(ShouldPanic::YesWithMessage, "boom"), failed("x"), enforce,
       seconds(2),
       TestOutcome::failed_with("panic did not contain expected string\n"
                                "      panic message: \"x\"\n"
                                " expected substring: \"boom\"")},
      {"time: report only", descriptor(ShouldPanic::No), returned, report_only,
       seconds(5), TestOutcome::ok()},
      {"time: not measured",
       descriptor(ShouldPanic::No),
       returned,
       enforce,
       {},
       TestOutcome::ok()},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace tells
  // which row it was.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compute_outcome(c.descriptor, c.end, c.timing, c.duration),
              c.expected);
  }
}

// A late failure matters only to a verdict that was ok; an earlier failure is returned unchanged,
// so its own reason is not replaced.
TEST(ComputeOutcome, FailureAfterResultOnlyTurnsSuccessIntoFailure) {
  EXPECT_EQ(outcome_after_join(TestOutcome::ok(), true),
            TestOutcome::failed_with("panicked after reporting success"));
  EXPECT_EQ(outcome_after_join(TestOutcome::ok(), false), TestOutcome::ok());
  EXPECT_EQ(outcome_after_join(TestOutcome::failed(), true),
            TestOutcome::failed());
}

}  // namespace
}  // namespace runner
