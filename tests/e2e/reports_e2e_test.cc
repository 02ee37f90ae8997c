// The JSON event stream, the JUnit report, time reporting and limits, and the
// run log, checked from outside on built executables: the reports fixture
// (every kind of result) and the golden suite. Outputs are compared whole,
// with thread ids and durations matched as patterns, and every document is
// read back by a real reader (jq, xmllint).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFixture = REPORTS_FIXTURE;
constexpr std::string_view kGoldenSuite = GOLDEN_SUITE;

// The UTF-8 bytes of U+FFFD, the replacement character. It is a macro so that it can be joined to
// the string literals around it, which a constant could not.
#define FFFD "\xef\xbf\xbd"

using e2e::Env;
using e2e::ProgramRun;
using platform::support::read_file;
using platform::support::ScopedTempDir;

// Runs `program` with unstable options unlocked, no colour and one test at a
// time, its temporary files in `temp`.
ProgramRun run(std::string_view program, const std::vector<std::string>& args,
               const fs::path& temp, const Env& env = {}) {
  // The fixed options come first and the caller's follow. Whole outputs can be compared because
  // one thread gives a fixed order, with each started event directly followed by its own result.
  return e2e::run_clean(
      program,
      e2e::joined(
          {"-Z", "unstable-options", "--test-threads", "1", "--color", "never"},
          args),
      e2e::joined({{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"TMPDIR", temp.string()}},
                  env),
      {"VESK_BINARY"});
}

// What a reader tool makes of `input`; the test is skipped when the tool is
// missing.
struct Reader {
  // Stays false both when the process could not be run and when it ended with status 127. Callers
  // look at it before they trust the other fields.
  bool found = false;
  int status = 0;
  std::string out;
  std::string err;
};

Reader read_with(const std::string& tool, std::vector<std::string> args,
                 const std::string& input) {
  platform::ProcessSpec spec;
  spec.program = tool;
  spec.args = std::move(args);
  spec.stdin_bytes = input;
  platform::ProcessResult result;
  platform::OsError error;
  Reader reader;
  // 127 is the status by which shells report a command that was not found, so it counts as a
  // missing tool. The exit code is looked at only after run_process has succeeded.
  reader.found =
      platform::run_process(spec, &result, &error) && result.exit_code != 127;
  reader.status = result.exit_code;
  reader.out = result.stdout_bytes;
  reader.err = result.stderr_bytes;
  return reader;
}

// Every line on its own must be one JSON object that jq reads back.
void expect_json_lines(const std::string& stream) {
  // The assertions and the skip return from this helper only, and the calling test goes on with
  // its next statement. They also require the function to return void.
  ASSERT_FALSE(stream.empty());
  // The expected answer is built by counting newlines, so a last line without one would be missed.
  ASSERT_EQ(stream.back(), '\n');
  // With -R jq takes each line as a plain string and fromjson parses it alone. An object spread
  // over two lines therefore fails, although jq would accept it in its normal mode.
  const Reader jq =
      read_with("jq", {"-R", "-e", "fromjson | type == \"object\""}, stream);
  if (!jq.found) GTEST_SKIP() << "jq is not installed";
  EXPECT_EQ(jq.status, 0) << jq.err;
  // One `true` is expected for each input line, so a stream of three lines must give exactly three
  // of them.
  std::string expected;
  for (const char c : stream) {
    if (c == '\n') expected += "true\n";
  }
  EXPECT_EQ(jq.out, expected) << jq.err;
}

// Checks that the document parses, not that it follows a schema. Standard error must be empty as
// well, so a mere warning from xmllint fails the test. A skip in here marks the calling test as
// skipped but does not end it.
void expect_well_formed_xml(const std::string& document) {
  const Reader xmllint = read_with("xmllint", {"--noout", "-"}, document);
  if (!xmllint.found) GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(xmllint.status, 0) << xmllint.err;
  EXPECT_EQ(xmllint.err, "");
}

constexpr std::string_view kControlStdout =
    R"(\u001b[31mred\u001b[0m ]]> <?x\n\u0001\n\nthread 'reports_control' )"
    R"(({id}) panicked at tests/fixtures/reports_fixture.cc:25:5:\ntab\tquote)"
    R"(\" amp& lt<\nnote: run with `GOLDEN_BACKTRACE=1` environment variable )"
    R"(to display a backtrace\n)";

constexpr std::string_view kMessage =
    "test did not panic as expected at tests/fixtures/reports_fixture.cc:50:4";

// Here the event comes before the name, while json_result puts the name first. Outputs are
// compared as text, so this difference in key order matters.
std::string json_started(std::string_view name) {
  return R"({ "type": "test", "event": "started", "name": ")" +
         std::string(name) + "\" }\n";
}

// `rest` is placed straight after the quote that closes the event, so unless it is empty it must
// bring its own leading comma. An empty one gives `{ "type": "test", "name":
// "reports_ignored_plain", "event": "ignored" }`. Nothing is escaped here.
std::string json_result(std::string_view name, std::string_view event,
                        std::string_view rest) {
  return R"({ "type": "test", "name": ")" + std::string(name) +
         R"(", "event": ")" + std::string(event) + "\"" + std::string(rest) +
         " }\n";
}

// The fixture's run as JSON. With `timed` every test that ran carries a
// duration; with `time_failures` the two passing tests failed their time
// limit, which also puts the captured output of one of them in its line.
std::string fixture_json_run(bool timed, bool time_failures) {
  // `{t}` is what scrubbing leaves in place of a duration. Untimed runs have no such field at all,
  // so the text is empty for them.
  const std::string time = timed ? R"(, "exec_time": {t})" : "";
  std::string text =
      R"({ "type": "suite", "event": "started", "test_count": 7 })"
      "\n";
  text += json_started("reports_bytes");
  text += json_result("reports_bytes", "failed",
                      time + R"(, "stdout": "bad )" FFFD FFFD R"(( end\n")");
  text += json_started("reports_control");
  text += json_result(
      "reports_control", "failed",
      time + R"(, "stdout": ")" + std::string(kControlStdout) + "\"");
  // The two ignored tests never get `time`, even in a timed run, because they did not run.
  text += json_started("reports_ignored");
  text += json_result("reports_ignored", "ignored",
                      R"(, "message": "needs <net> & \"time\"")");
  text += json_started("reports_ignored_plain");
  text += json_result("reports_ignored_plain", "ignored", "");
  text += json_started("reports_message");
  // This test has a message and no captured output, and the line leaves the stdout field out
  // instead of showing it empty.
  text +=
      json_result("reports_message", "failed",
                  time + R"(, "message": ")" + std::string(kMessage) + "\"");
  // Only tests that would have passed get the reason. The three that fail by themselves keep the
  // same lines whether or not limits are enforced.
  const std::string reason =
      time_failures ? R"(, "reason": "time limit exceeded")" : "";
  const char* pass_event = time_failures ? "failed" : "ok";
  text += json_started("reports_pass");
  // Captured output is shown for failures and not for passes, so it appears here only once the
  // time limit has turned the pass into a failure. The reason follows it.
  text += json_result(
      "reports_pass", pass_event,
      time + (time_failures ? R"(, "stdout": "hello \"world\"\n")" : "") +
          reason);
  text += json_started("reports_quiet");
  text += json_result("reports_quiet", pass_event, time + reason);
  // Both variants add up to the 7 tests: 2 passed, 3 failed and 2 ignored, or 0 passed, 5 failed
  // and 2 ignored.
  const std::string suite_counts =
      time_failures ? R"("event": "failed", "passed": 0, "failed": 5)"
                    : R"("event": "failed", "passed": 2, "failed": 3)";
  // The suite's own duration is there in untimed runs too, unlike those of the single tests.
  text +=
      R"({ "type": "suite", )" + suite_counts +
      R"(, "ignored": 2, "measured": 0, "filtered_out": 0, "exec_time": {t} })"
      "\n";
  return text;
}

TEST(JsonReport, FixtureRun) {
  ScopedTempDir temp;
  const ProgramRun r = run(kFixture, {"--format", "json"}, temp.path());
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(e2e::scrub(r.out), fixture_json_run(false, false));
  expect_json_lines(r.out);

  // The reader decodes the escapes back to the captured text.
  const Reader jq = read_with(
      "jq",
      {"-j",
       R"(select(.event == "failed" and .name == "reports_bytes").stdout)"},
      r.out);
  if (!jq.found) GTEST_SKIP() << "jq is not installed";
  EXPECT_EQ(jq.out, "bad " FFFD FFFD "( end\n");
}

TEST(JsonReport, ShowOutputAddsPassingOutput) {
  ScopedTempDir temp;
  // The one name filter leaves 1 of the 7 tests, hence 6 filtered out. The passing result now
  // carries its output, which the full run above leaves out.
  const ProgramRun r =
      run(kFixture, {"--format", "json", "--show-output", "reports_pass"},
          temp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      e2e::scrub(r.out),
      R"({ "type": "suite", "event": "started", "test_count": 1 })"
      "\n" +
          json_started("reports_pass") +
          json_result("reports_pass", "ok",
                      R"(, "stdout": "hello \"world\"\n")") +
          R"({ "type": "suite", "event": "ok", "passed": 1, "failed": 0, )"
          R"("ignored": 0, "measured": 0, "filtered_out": 6, )"
          R"("exec_time": {t} })"
          "\n");
  expect_json_lines(r.out);
}

TEST(JsonReport, FixtureListing) {
  ScopedTempDir temp;
  const ProgramRun r =
      run(kFixture, {"--list", "--format", "json"}, temp.path());
  EXPECT_EQ(r.status, 0);
  std::string expected = R"({ "type": "suite", "event": "discovery" })"
                         "\n";
  // `ignore` holds both the flag and the message that follows it, and `position` continues
  // straight after `"start_line": `. The end column is one past the name: `reports_bytes` has 13
  // characters, so 4 + 13 = 17. Moving a test in the fixture changes these numbers.
  const struct {
    const char* name;
    const char* ignore;
    const char* position;
  } kEntries[] = {
      {"reports_bytes", R"(false, "ignore_message": "")",
       "10, \"start_col\": 4, \"end_line\": 10, \"end_col\": 17"},
      {"reports_control", R"(false, "ignore_message": "")",
       "20, \"start_col\": 4, \"end_line\": 20, \"end_col\": 19"},
      {"reports_ignored", R"(true, "ignore_message": "needs <net> & \"time\"")",
       "30, \"start_col\": 4, \"end_line\": 30, \"end_col\": 19"},
      {"reports_ignored_plain", R"(true, "ignore_message": "")",
       "40, \"start_col\": 4, \"end_line\": 40, \"end_col\": 25"},
      {"reports_message", R"(false, "ignore_message": "")",
       "50, \"start_col\": 4, \"end_line\": 50, \"end_col\": 19"},
      {"reports_pass", R"(false, "ignore_message": "")",
       "60, \"start_col\": 4, \"end_line\": 60, \"end_col\": 16"},
      {"reports_quiet", R"(false, "ignore_message": "")",
       "70, \"start_col\": 4, \"end_line\": 70, \"end_col\": 17"},
  };
  for (const auto& e : kEntries) {
    expected += R"({ "type": "test", "event": "discovered", "name": ")" +
                std::string(e.name) + R"(", "ignore": )" + e.ignore +
                R"(, "source_path": "tests/fixtures/reports_fixture.cc", )"
                R"("start_line": )" +
                e.position + " }\n";
  }
  expected +=
      R"({ "type": "suite", "event": "completed", "tests": 7, "benchmarks": 0, "total": 7, "ignored": 2 })"
      "\n";
  // Compared without scrubbing, since a listing holds neither thread ids nor durations.
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  expect_json_lines(r.out);
}

// Entries are in name order, which is the order of the listing and not that of the lines. Each
// line number is where the test is defined in tests/golden_vesk.cc, so an edit there that shifts a
// definition must be repeated here.
const struct GoldenEntry {
  const char* name;
  int line;
} kGoldenEntries[] = {
    {"golden_cleanup_session_empty", 161},
    {"golden_deliver", 219},
    {"golden_deliver_no_target", 265},
    {"golden_list_empty", 88},
    {"golden_session_resume_empty", 176},
    {"golden_setup", 195},
    {"golden_stop_all", 296},
    {"golden_stop_nonexistent", 139},
    {"golden_unknown_cmd", 113},
};

TEST(JsonReport, GoldenSuiteListing) {
  ScopedTempDir temp;
  const ProgramRun r =
      run(kGoldenSuite, {"--list", "--format", "json"}, temp.path());
  EXPECT_EQ(r.status, 0);
  std::string expected = R"({ "type": "suite", "event": "discovery" })"
                         "\n";
  for (const auto& e : kGoldenEntries) {
    const std::string line = std::to_string(e.line);
    // Every name starts in column 4 and the end column is one past it: `golden_setup` has 12
    // characters and ends at 16.
    const std::string end_col =
        std::to_string(4 + std::string_view(e.name).size());
    expected.append(R"({ "type": "test", "event": "discovered", "name": ")")
        .append(e.name)
        .append(R"(", "ignore": false, "ignore_message": "", )"
                R"("source_path": "tests/golden_vesk.cc", "start_line": )")
        .append(line)
        .append(R"(, "start_col": 4, "end_line": )")
        .append(line)
        .append(R"(, "end_col": )")
        .append(end_col)
        .append(" }\n");
  }
  expected +=
      R"({ "type": "suite", "event": "completed", "tests": 9, "benchmarks": 0, "total": 9, "ignored": 0 })"
      "\n";
  EXPECT_EQ(r.out, expected);
  expect_json_lines(r.out);
}

// A newline is written as `&#xA;` outside the CDATA section, which is closed before it and opened
// again after it. Output that ends in a newline therefore leaves an empty section at the end.
constexpr std::string_view kJunitBytesCase =
    R"(<testcase classname="integration" name="reports_bytes" time="0">)"
    R"(<failure type="assert"/><system-out><![CDATA[bad )" FFFD FFFD
    R"(( end]]>&#xA;<![CDATA[]]></system-out></testcase>)";

// The captured `]]>` would end a CDATA section early, so it is split between two: `]]` closes the
// first and `>` opens the next. `<?` is split in the same way. Control characters that JSON can
// escape are not allowed in XML 1.0 and become U+FFFD, while the tab is kept. Two newlines in a
// row have no empty section between them.
constexpr std::string_view kJunitControlCase =
    R"(<testcase classname="integration" name="reports_control" time="0">)"
    R"(<failure type="assert"/><system-out><![CDATA[)" FFFD "[31mred" FFFD
    R"([0m ]]]]><![CDATA[> <]]><![CDATA[?x]]>&#xA;<![CDATA[)" FFFD
    R"(]]>&#xA;&#xA;<![CDATA[thread 'reports_control' ({id}) panicked at )"
    R"(tests/fixtures/reports_fixture.cc:25:5:]]>&#xA;<![CDATA[tab)"
    "\t"
    R"(quote" amp& lt<]]>&#xA;<![CDATA[note: run with `GOLDEN_BACKTRACE=1` )"
    R"(environment variable to display a backtrace]]>&#xA;<![CDATA[]]>)"
    R"(</system-out></testcase>)";

// The message becomes an attribute of the failure, and there is no system-out element because
// nothing was captured.
constexpr std::string_view kJunitMessageCase =
    R"(<testcase classname="integration" name="reports_message" time="0">)"
    R"(<failure message="test did not panic as expected at )"
    R"(tests/fixtures/reports_fixture.cc:50:4" type="assert"/></testcase>)";

// Stops just before the failure, test and skip counts, which each test supplies, closing the start
// tag with them.
constexpr std::string_view kJunitHead =
    R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite )"
    R"(name="test" package="test" id="0" errors="0" )";
constexpr std::string_view kJunitTail =
    "<system-out/><system-err/></testsuite></testsuites>\n";

TEST(JunitReport, FixtureRun) {
  ScopedTempDir temp;
  const ProgramRun r = run(kFixture, {"--format", "junit"}, temp.path());
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  // Only thread ids are scrubbed, so that the literal `time="0"` of an untimed run is really
  // compared. The two ignored tests appear in the skipped count but have no testcase element.
  EXPECT_EQ(e2e::scrub(r.out, e2e::Varying::ThreadIds),
            std::string(kJunitHead) +
                R"(failures="3" tests="7" skipped="2" >)" +
                std::string(kJunitBytesCase) + std::string(kJunitControlCase) +
                std::string(kJunitMessageCase) +
                R"(<testcase classname="integration" name="reports_pass" )"
                R"(time="0"/><testcase classname="integration" )"
                R"(name="reports_quiet" time="0"/>)" +
                std::string(kJunitTail));
  expect_well_formed_xml(r.out);
}

TEST(JunitReport, FailFastStillCompletesTheDocument) {
  ScopedTempDir temp;
  const ProgramRun r =
      run(kFixture, {"--format", "junit", "--fail-fast"}, temp.path());
  EXPECT_EQ(r.status, 101);
  // The tests attribute gives the 7 selected tests although only the first one ran. The ignored
  // tests were never reached, so skipped stays at 0.
  EXPECT_EQ(r.out, std::string(kJunitHead) +
                       R"(failures="1" tests="7" skipped="0" >)" +
                       std::string(kJunitBytesCase) + std::string(kJunitTail));
  expect_well_formed_xml(r.out);
}

TEST(JunitReport, BenchWithoutTestIgnoresEverything) {
  ScopedTempDir temp;
  // With --bench alone all 7 tests count as skipped, not just the two marked as ignored. The
  // document then has no testcase elements, and the run succeeds.
  const ProgramRun r =
      run(kFixture, {"--format", "junit", "--bench"}, temp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kJunitHead) +
                       R"(failures="0" tests="7" skipped="7" >)" +
                       std::string(kJunitTail));
  expect_well_formed_xml(r.out);
}

TEST(TimeLimits, ReportTimeAddsDurationsOnly) {
  ScopedTempDir temp;
  // The limits are zero, yet --report-time must not enforce them: results and counts equal those
  // of the untimed run, with durations added.
  const ProgramRun r = run(kFixture, {"--format", "json", "--report-time"},
                           temp.path(), {{"GOLDEN_TIME_INTEGRATION", "0,0"}});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(e2e::scrub(r.out), fixture_json_run(true, false));
  expect_json_lines(r.out);
}

TEST(TimeLimits, EnsureTimeFailsEveryPassingTest) {
  ScopedTempDir temp;
  // Limits of zero are exceeded by any test that runs, so the outcome does not depend on the speed
  // of the machine.
  const Env zero = {{"GOLDEN_TIME_INTEGRATION", "0,0"}};
  const ProgramRun json =
      run(kFixture, {"--format", "json", "--ensure-time"}, temp.path(), zero);
  EXPECT_EQ(json.status, 101);
  EXPECT_EQ(e2e::scrub(json.out), fixture_json_run(true, true));
  expect_json_lines(json.out);

  const ProgramRun junit =
      run(kFixture, {"--format", "junit", "--ensure-time"}, temp.path(), zero);
  EXPECT_EQ(junit.status, 101);
  const std::string text = e2e::scrub(junit.out);
  // The three tests that fail by themselves and the two over their limit make 5.
  EXPECT_NE(text.find(R"(failures="5" tests="7" skipped="2" >)"),
            std::string::npos);
  // Unlike the JSON lines, the JUnit cases for time limits carry no captured output, not even for
  // reports_pass, which printed something.
  for (const char* name : {"reports_pass", "reports_quiet"}) {
    EXPECT_NE(text.find(R"(<testcase classname="integration" name=")" +
                        std::string(name) +
                        R"(" time="{t}"><failure type="timeout"/></testcase>)"),
              std::string::npos)
        << text;
  }
  expect_well_formed_xml(junit.out);
}

// Runs whose failures are not plain ones: a should-panic test that returned
// and time limits under --ensure-time. Fail-fast must stop after either kind
// (nothing more starts), and a run whose only failures are time limits must
// end with status 101 in the console reports as well as in the others.
TEST(TimeLimits, FailuresOfEveryKindStopFailFastAndFailTheRun) {
  const Env zero = {{"GOLDEN_TIME_INTEGRATION", "0,0"}};
  const std::string message_json =
      R"(, "message": ")" + std::string(kMessage) + "\"";
  const std::string pass_json =
      json_result("reports_pass", "failed",
                  R"(, "exec_time": {t}, "stdout": "hello \"world\"\n", )"
                  R"("reason": "time limit exceeded")");
  const std::string quiet_json =
      json_result("reports_quiet", "failed",
                  R"(, "exec_time": {t}, "reason": "time limit exceeded")");
  // The count is that of the selected tests, including those that fail-fast later keeps from
  // starting.
  const auto suite_json = [](int count) {
    return R"({ "type": "suite", "event": "started", "test_count": )" +
           std::to_string(count) + " }\n";
  };
  // Tests that were selected but never started appear in none of the counts. Stopping after the
  // first of 3 selected tests gives 1 failed and 4 filtered out, which is 5 of the 7.
  const auto suite_end_json = [](int failed, int filtered) {
    return R"({ "type": "suite", "event": "failed", "passed": 0, "failed": )" +
           std::to_string(failed) +
           R"(, "ignored": 0, "measured": 0, "filtered_out": )" +
           std::to_string(filtered) +
           R"(, "exec_time": {t} })"
           "\n";
  };
  const auto result_line = [](int failed, int filtered) {
    return "\ntest result: FAILED. 0 passed; " + std::to_string(failed) +
           " failed; 0 ignored; 0 measured; " + std::to_string(filtered) +
           " filtered out; finished in {t}s\n\n";
  };
  const std::string pass_timeout_case =
      R"(<testcase classname="integration" name="reports_pass" )"
      R"(time="{t}"><failure type="timeout"/></testcase>)";
  // The pretty report has a section of its own for time limits: first the captured outputs, then
  // the names. A test that printed nothing, such as reports_quiet, appears only among the names,
  // so a further name can simply be appended at the end.
  const std::string time_block =
      "\nfailures (time limit exceeded):\n\n"
      "---- reports_pass stdout ----\nhello \"world\"\n\n"
      "\nfailures (time limit exceeded):\n    reports_pass\n";
  // Each case gives the expected text of the same run in all four formats. Time limits look
  // different in two console formats: pretty names the tests in a section of their own, while
  // terse prints its failure headings with nothing beneath them.
  const struct {
    const char* name;
    std::vector<std::string> args;
    Env env;
    std::string pretty;
    std::string terse;
    std::string json;
    std::string junit;
  } kCases[] = {
      {"fail-fast after a should-panic test that returned",
       {"--fail-fast", "--exact", "reports_message", "reports_pass",
        "reports_quiet"},
       {},
       "\nrunning 3 tests\n"
       "test reports_message - should panic ... FAILED\n"
       "\nfailures:\n\n---- reports_message stdout ----\nnote: " +
           std::string(kMessage) + "\n\nfailures:\n    reports_message\n" +
           result_line(1, 4),
       "\nrunning 3 tests\nreports_message --- FAILED\n"
       "\nfailures:\n\n---- reports_message stdout ----\nnote: " +
           std::string(kMessage) + "\n\nfailures:\n    reports_message\n" +
           result_line(1, 4),
       suite_json(3) + json_started("reports_message") +
           json_result("reports_message", "failed", message_json) +
           suite_end_json(1, 4),
       std::string(kJunitHead) + R"(failures="1" tests="3" skipped="0" >)" +
           std::string(kJunitMessageCase) + std::string(kJunitTail)},
      {"fail-fast after a time limit",
       {"--fail-fast", "--ensure-time", "--exact", "reports_pass",
        "reports_quiet"},
       zero,
       "\nrunning 2 tests\n"
       "test reports_pass ... FAILED (time limit exceeded) <{t}s>\n" +
           time_block + result_line(1, 5),
       "\nrunning 2 tests\nreports_pass --- FAILED\n"
       "\nfailures:\n\nfailures:\n" +
           result_line(1, 5),
       suite_json(2) + json_started("reports_pass") + pass_json +
           suite_end_json(1, 5),
       std::string(kJunitHead) + R"(failures="1" tests="2" skipped="0" >)" +
           pass_timeout_case + std::string(kJunitTail)},
      {"only time limits fail",
       {"--ensure-time", "--exact", "reports_pass", "reports_quiet"},
       zero,
       "\nrunning 2 tests\n"
       "test reports_pass ... FAILED (time limit exceeded) <{t}s>\n"
       "test reports_quiet ... FAILED (time limit exceeded) <{t}s>\n" +
           time_block.substr(0, time_block.size() - 1) +
           "\n    reports_quiet\n" + result_line(2, 5),
       "\nrunning 2 tests\nreports_pass --- FAILED\n"
       "reports_quiet --- FAILED\n\nfailures:\n\nfailures:\n" +
           result_line(2, 5),
       suite_json(2) + json_started("reports_pass") + pass_json +
           json_started("reports_quiet") + quiet_json + suite_end_json(2, 5),
       std::string(kJunitHead) + R"(failures="2" tests="2" skipped="0" >)" +
           pass_timeout_case +
           R"(<testcase classname="integration" name="reports_quiet" )"
           R"(time="{t}"><failure type="timeout"/></testcase>)" +
           std::string(kJunitTail)},
  };
  ScopedTempDir temp;
  for (const auto& c : kCases) {
    // The first pair spells out its type, from which the type of the other braced pairs is taken.
    // The expected texts are held by reference and belong to `c`, which outlives the inner loop.
    for (const auto& [format, expected] :
         {std::pair<const char*, const std::string&>{"pretty", c.pretty},
          {"terse", c.terse},
          {"json", c.json},
          {"junit", c.junit}}) {
      SCOPED_TRACE(std::string(c.name) + ", " + format);
      const ProgramRun r =
          run(kFixture, e2e::joined({"--format", format}, c.args), temp.path(),
              c.env);
      EXPECT_EQ(r.status, 101);
      EXPECT_EQ(r.err, "");
      // The expected texts share cases with untimed runs, whose durations
      // are literal.
      EXPECT_EQ(e2e::scrub(r.out), e2e::scrub(expected));
    }
  }
}

TEST(TimeLimits, MalformedVariableStopsOnlyTimedRuns) {
  ScopedTempDir temp;
  // The semicolon is the mistake: the variable needs two numbers separated by a comma.
  const Env bad = {{"GOLDEN_TIME_INTEGRATION", "500;2000"}};
  const ProgramRun timed =
      run(kFixture, {"--format", "json", "--report-time"}, temp.path(), bad);
  EXPECT_EQ(timed.status, 101);
  // The run stops before the line that opens the suite, so a reader gets no half-written stream.
  EXPECT_EQ(timed.out, "");
  // The thread id and the position vary, so the text is checked in two pieces around them.
  EXPECT_NE(timed.err.find("\nthread 'main' ("), std::string::npos)
      << timed.err;
  EXPECT_NE(timed.err.find(":\nDuration variable GOLDEN_TIME_INTEGRATION "
                           "expected to have 2 numbers separated by comma, "
                           "but got 500;2000\n"),
            std::string::npos)
      << timed.err;

  // Narrowed to the one passing test that prints, so status 0 shows that the malformed variable
  // was not acted on.
  const ProgramRun untimed =
      run(kFixture, {"--format", "json", "reports_pass"}, temp.path(), bad);
  EXPECT_EQ(untimed.status, 0);
  EXPECT_EQ(untimed.err, "");
}

// It has no newline at the end. Tests that compare the whole of standard error with it thus also
// prove that nothing follows.
constexpr std::string_view kDeprecation = "warning: `--logfile` is deprecated";

TEST(RunLog, RunLinesInEveryFormat) {
  ScopedTempDir temp;
  const std::string log = temp.file("run.log");
  // One text serves all four formats, because the log does not depend on the report chosen. A
  // reason or message stands between the outcome and the name, so the name comes last on each
  // line.
  const std::string expected =
      "failed reports_bytes\n"
      "failed reports_control\n"
      "ignored: needs <net> & \"time\" reports_ignored\n"
      "ignored reports_ignored_plain\n"
      "failed: " +
      std::string(kMessage) +
      " reports_message\n"
      "ok reports_pass\n"
      "ok reports_quiet\n";
  for (const char* format : {"pretty", "terse", "json", "junit"}) {
    SCOPED_TRACE(format);
    platform::OsError error;
    // The older content must be gone afterwards, which shows that the log is replaced and not
    // appended to.
    ASSERT_TRUE(platform::write_file(log, "an older run\n", &error));
    const ProgramRun r =
        run(kFixture, {"--format", format, "--logfile", log}, temp.path());
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, kDeprecation);
    EXPECT_EQ(read_file(log), expected);
  }
}

TEST(RunLog, TimedLinesCarryDurations) {
  ScopedTempDir temp;
  const std::string log = temp.file("timed.log");
  // The names are given out of order, but the log follows the order of the run. The ignored test
  // gets no duration, and the test over its limit is told apart from an ordinary failure.
  const ProgramRun r =
      run(kFixture,
          {"--ensure-time", "--logfile", log, "--exact", "reports_pass",
           "reports_ignored", "reports_message"},
          temp.path(), {{"GOLDEN_TIME_INTEGRATION", "0,0"}});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(e2e::scrub(read_file(log)),
            "ignored: needs <net> & \"time\" reports_ignored\n"
            "failed: " +
                std::string(kMessage) +
                " reports_message <{t}s>\n"
                "failed (time limit exceeded) reports_pass <{t}s>\n");
}

TEST(RunLog, ListingLines) {
  ScopedTempDir temp;
  const std::string log = temp.file("list.log");
  // Without --exact the names match as parts: `reports_p` selects only reports_pass, while
  // `reports_ignored` selects two tests. The log has its own plain lines and does not mark ignored
  // tests, although standard output is JSON.
  const ProgramRun r = run(kFixture,
                           {"--list", "--format", "json", "--logfile", log,
                            "reports_p", "reports_ignored"},
                           temp.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kDeprecation);
  EXPECT_EQ(read_file(log),
            "test reports_ignored\n"
            "test reports_ignored_plain\n"
            "test reports_pass\n");
  expect_json_lines(r.out);
}

TEST(RunLog, UnwritablePathStopsBeforeAnything) {
  ScopedTempDir temp;
  // The directory `missing` does not exist, so the log cannot be created.
  const std::string log = temp.file("missing/run.log");
  const std::string kError =
      "not found (os error 2): No such file or directory\n";
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  } kCases[] = {
      {"run", {"--format", "json", "--logfile", log}, "error: " + kError},
      {"pretty run", {"--logfile", log}, "error: " + kError},
      {"listing",
       {"--list", "--format", "json", "--logfile", log},
       "error: io error when listing tests: " + kError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const ProgramRun r = run(kFixture, c.args, temp.path());
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "");
    // The error follows the warning on the same line, since the warning ends without a newline.
    EXPECT_EQ(r.err, std::string(kDeprecation) + c.error);
  }
  // The program must not create the missing directory to make the path work.
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

}  // namespace
