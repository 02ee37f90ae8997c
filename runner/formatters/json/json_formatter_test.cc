/*
 * Pins the JSON event stream down to the byte. Most cases place a formatter over a
 * RecordingOutput, feed it events through support::play_run or by direct calls, and compare the
 * joined text with a literal, so a change in key order, spacing or number format fails here. The
 * rendering helper also checks that each write carries one whole line. The last case swaps in a
 * FailingOutput and looks at the returned statuses instead of the text.
 */
#include "runner/formatters/json/json_formatter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/testing/catalogue_entries.h"
#include "runner/testing/fake_outputs.h"
#include "runner/testing/fixed_scenario.h"

namespace runner {
namespace {

using std::chrono::milliseconds;

using support::FailingOutput;
using support::integration_test;
using support::RecordingOutput;

// The first newline must sit on the last byte, which rules out both a line split over several
// writes and two lines joined in one. The emptiness check has to come first: for an empty piece
// size() - 1 wraps to npos, which is also what find() returns, so the comparison would pass.
void expect_one_line_per_write(const RecordingOutput& out) {
  for (const auto& piece : out.writes) {
    SCOPED_TRACE(piece);
    ASSERT_FALSE(piece.empty());
    EXPECT_EQ(piece.find('\n'), piece.size() - 1);
  }
}

// Plays the whole fixed scenario and returns what was written. The flag starts as true so that the
// later EXPECT_FALSE can only pass if the run really set it to false for a scenario with failing
// tests.
std::string render_run(bool show_output) {
  RecordingOutput out;
  const auto formatter = make_json_formatter(out, show_output);
  const auto steps = support::fixed_scenario();
  bool success = true;
  EXPECT_TRUE(
      support::play_run(*formatter, steps, steps.size(), &success).ok());
  EXPECT_FALSE(success);
  expect_one_line_per_write(out);
  return out.text();
}

// Started and timeout events put "event" before "name", while results put "name" first; consumers
// that compare text depend on this. The counts agree with the start line: 1 passed + 4 failed + 2
// ignored = 7, with the 2 filtered out kept apart. The suite time of 3.75 is not the sum of the
// test times, which is above 4.75, so it has to come from the summary. The raw literal is
// interrupted because the replacement characters are spelled as hex escapes, which a raw string
// would not interpret.
constexpr std::string_view kRunWithoutOutput =
    R"({ "type": "suite", "event": "started", "test_count": 7, "shuffle_seed": 42 }
{ "type": "test", "event": "started", "name": "golden_pass" }
{ "type": "test", "name": "golden_pass", "event": "ok", "exec_time": 0.25 }
{ "type": "test", "event": "started", "name": "golden_fail" }
{ "type": "test", "name": "golden_fail", "event": "failed", "exec_time": 1.5, "stdout": "\nthread 'golden_fail' (7) panicked at tests/golden_vesk.cc:3:5:\nexit \"code\"\t\u001b[31m\\\n" }
{ "type": "test", "event": "started", "name": "golden_message" }
{ "type": "test", "name": "golden_message", "event": "failed", "exec_time": 2, "message": "test did not panic as expected at tests/golden_vesk.cc:10:1" }
{ "type": "test", "event": "started", "name": "golden_ignored_reason" }
{ "type": "test", "name": "golden_ignored_reason", "event": "ignored", "message": "needs \"network\"" }
{ "type": "test", "event": "started", "name": "golden_ignored" }
{ "type": "test", "name": "golden_ignored", "event": "ignored" }
{ "type": "test", "event": "started", "name": "golden_slow" }
{ "type": "test", "event": "timeout", "name": "golden_slow" }
{ "type": "test", "name": "golden_slow", "event": "failed", "exec_time": 1, "stdout": "slow\n", "reason": "time limit exceeded" }
{ "type": "test", "event": "started", "name": "golden_bytes" }
{ "type": "test", "name": "golden_bytes", "event": "failed", "exec_time": 0.00000025, "stdout": "bad )"
    "\xef\xbf\xbd\xef\xbf\xbd"
    R"(( end\n" }
{ "type": "suite", "event": "failed", "passed": 1, "failed": 4, "ignored": 2, "measured": 0, "filtered_out": 2, "exec_time": 3.75 }
)";

TEST(JsonEventFormatter, RunScenarioByteForByte) {
  EXPECT_EQ(render_run(false), kRunWithoutOutput);
}

// The same scenario with output shown. The search text runs to the closing brace and newline, so
// it also fixes "stdout" as the last key of a passing result.
TEST(JsonEventFormatter, ShowOutputAddsStdoutToPassingTests) {
  const std::string text = render_run(true);
  EXPECT_NE(text.find("{ \"type\": \"test\", \"name\": \"golden_pass\", "
                      "\"event\": \"ok\", \"exec_time\": 0.25, \"stdout\": "
                      "\"printed\\n\" }\n"),
            std::string::npos);
}

// Optional values are left out rather than written as null: no seed means no "shuffle_seed", and a
// summary without a duration means no "exec_time". The flag starts as false here, so the check
// shows that a run without failures sets it to true, even when all tests were filtered out.
TEST(JsonEventFormatter, EmptyRunWithoutDurations) {
  RecordingOutput out;
  const auto formatter = make_json_formatter(out, true);
  EXPECT_TRUE(formatter->on_run_start(0, std::nullopt).ok());
  RunSummary summary;
  summary.filtered_out = 9;
  bool success = false;
  EXPECT_TRUE(formatter->on_run_finish(summary, &success).ok());
  EXPECT_TRUE(success);
  EXPECT_EQ(out.text(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 "
            "}\n"
            "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, "
            "\"failed\": 0, \"ignored\": 0, \"measured\": 0, "
            "\"filtered_out\": 9 }\n");
}

// Tells a missing duration from a zero one: std::nullopt drops "exec_time", while Duration::zero()
// writes 0. Empty output drops "stdout" even for a failure, and an exceeded time limit is reported
// as "failed" plus a "reason".
TEST(JsonEventFormatter, ResultsWithoutDurationOrOutput) {
  RecordingOutput out;
  const auto formatter = make_json_formatter(out, false);
  // The quote in the name makes the expected text show JSON escaping in an ordinary result line.
  const TestDescriptor d = integration_test("golden_a\"b");
  const RunSummary summary;
  EXPECT_TRUE(
      formatter->on_test_result(d, TestOutcome::ok(), std::nullopt, "", summary)
          .ok());
  EXPECT_TRUE(
      formatter
          ->on_test_result(d, TestOutcome::failed(), std::nullopt, "", summary)
          .ok());
  EXPECT_TRUE(formatter
                  ->on_test_result(d, TestOutcome::time_limit_exceeded(),
                                   Duration::zero(), "", summary)
                  .ok());
  EXPECT_EQ(out.text(),
            "{ \"type\": \"test\", \"name\": \"golden_a\\\"b\", \"event\": "
            "\"ok\" }\n"
            "{ \"type\": \"test\", \"name\": \"golden_a\\\"b\", \"event\": "
            "\"failed\" }\n"
            "{ \"type\": \"test\", \"name\": \"golden_a\\\"b\", \"event\": "
            "\"failed\", \"exec_time\": 0, \"reason\": \"time limit "
            "exceeded\" }\n");
}

// The first descriptor has its position filled in. The second leaves it at the defaults, which are
// written as zeros instead of being omitted, so each discovered line has the same keys.
TEST(JsonEventFormatter, ListingEvents) {
  RecordingOutput out;
  const auto formatter = make_json_formatter(out, false);
  TestDescriptor first = integration_test("golden_list");
  first.start_line = 12;
  first.start_col = 4;
  first.end_line = 12;
  first.end_col = 15;
  TestDescriptor second = integration_test("golden_skip");
  // A single backslash in the path must come out doubled; the expected text is a raw literal, so
  // its two backslashes are the real output bytes.
  second.source_path = "tests\\golden_vesk.cc";
  second.ignore = true;
  // The message holds a real tab character, expected back as the two characters \t.
  second.set_ignore_message("tab\there");
  EXPECT_TRUE(formatter->on_discovery_start().ok());
  EXPECT_TRUE(formatter->on_test_discovered(first, "test").ok());
  EXPECT_TRUE(formatter->on_test_discovered(second, "test").ok());
  // The counts are tests, benchmarks and ignored. The total is 2 + 0 = 2; the ignored test is
  // already among the tests and is not added again.
  EXPECT_TRUE(formatter->on_discovery_finish(ListingCounts{2, 0, 1}).ok());
  EXPECT_EQ(out.text(),
            R"({ "type": "suite", "event": "discovery" }
{ "type": "test", "event": "discovered", "name": "golden_list", "ignore": false, "ignore_message": "", "source_path": "tests/golden_vesk.cc", "start_line": 12, "start_col": 4, "end_line": 12, "end_col": 15 }
{ "type": "test", "event": "discovered", "name": "golden_skip", "ignore": true, "ignore_message": "tab\there", "source_path": "tests\\golden_vesk.cc", "start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0 }
{ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, "total": 2, "ignored": 1 }
)");
  expect_one_line_per_write(out);
}

// One formatter goes through all its callbacks in turn, each after the earlier ones have failed. A
// callback that swallowed the error of its write, or stopped writing after the first failure and
// returned success, would show up as an ok status.
TEST(JsonEventFormatter, WriteErrorsAreReturned) {
  FailingOutput out;
  const auto formatter = make_json_formatter(out, false);
  const TestDescriptor d = integration_test("golden_x");
  const RunSummary summary;
  bool success = false;
  const IoStatus kStatuses[] = {
      formatter->on_discovery_start(),
      formatter->on_test_discovered(d, "test"),
      formatter->on_discovery_finish({}),
      formatter->on_run_start(1, std::nullopt),
      formatter->on_test_start(d),
      formatter->on_test_timeout(d),
      formatter->on_test_result(d, TestOutcome::ok(), std::nullopt, "",
                                summary),
      formatter->on_run_finish(summary, &success),
  };
  for (const auto& status : kStatuses) {
    // This must be an ASSERT, since error() is only meaningful on a status that is not ok.
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
    EXPECT_EQ(status.error().os_code, 32);
  }
}

}  // namespace
}  // namespace runner
