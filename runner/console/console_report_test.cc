/*
 * Pins the exact text of the pretty and terse reports, and how it is cut into writes. Three kinds
 * of output serve this: a RecordingOutput for plain text, a FakeTerminal that logs colour calls
 * and flushes inline, and HeldOutput between terminal and recorder for the tests that count
 * writes. Whole runs go through play with a list of steps; the other tests call the report's
 * methods directly, in the order of a run. Shared expected texts are kept in constants, so a
 * change of wording there shows in both formats.
 */
#include "runner/console/console_report.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runner/console/color_terminal.h"
#include "runner/console/terminfo_terminal.h"
#include "runner/output.h"
#include "runner/terminfo/terminfo_lookup.h"
#include "runner/testing/catalogue_entries.h"
#include "runner/testing/fake_outputs.h"
#include "runner/testing/fixed_scenario.h"

namespace runner {
namespace {

using std::chrono::milliseconds;

using support::integration_test;
using support::play_run;
using support::ScenarioStep;

// Plays `steps` as a whole run and checks the success flag it returns.
void play(ReportFormatter& report, const std::vector<ScenarioStep>& steps) {
  // Starts as the wrong answer for a failing run, so the report has to set the flag itself.
  bool success = true;
  EXPECT_TRUE(play_run(report, steps, steps.size(), &success).ok());
  bool failed = false;
  for (const ScenarioStep& step : steps)
    failed |= step.outcome.is_failure();
  EXPECT_EQ(success, !failed);
}

// The failure blocks of the fixed scenario, the same in both formats.
const char kFailureBlocks[] =
    "\nfailures:\n"
    "\n"
    "---- golden_fail stdout ----\n"
    "\nthread 'golden_fail' (7) panicked at tests/golden_vesk.cc:3:5:\n"
    "exit \"code\"\t\x1b[31m\\\n"
    "\n"
    "---- golden_message stdout ----\n"
    "note: test did not panic as expected at tests/golden_vesk.cc:10:1"
    "\n"
    "---- golden_bytes stdout ----\n"
    "bad \xef\xbf\xbd\xef\xbf\xbd( end\n"
    "\n"
    "\nfailures:\n"
    "    golden_bytes\n"
    "    golden_fail\n"
    "    golden_message\n";

// The counts add up to the 7 tests of the scenario: 1 passed, 4 failed and 2 ignored. The test
// over its time limit counts as failed; the 2 filtered out come on top.
const char kResultLine[] =
    "\ntest result: FAILED. 1 passed; 4 failed; 2 ignored; 0 measured; "
    "2 filtered out; finished in 3.75s\n\n";

// Records every call, so tests see where colour sequences go.
class FakeTerminal final : public ColorTerminal {
 public:
  // The log is borrowed and must outlive the terminal, which the report owns.
  explicit FakeTerminal(std::string* log) : log_(log) {}
  IoStatus write(std::string_view bytes) override {
    log_->append(bytes);
    return {};
  }
  // A bar marks each flush, so the expected strings show where a piece of output ends.
  IoStatus flush() override {
    log_->append("|");
    return {};
  }
  IoStatus set_foreground(int color) override {
    log_->append("<fg" + std::to_string(color) + ">");
    return {};
  }
  IoStatus reset() override {
    log_->append("<reset>");
    return {};
  }

 private:
  std::string* log_;
};

// A terminal without a description, which writes text through and no sequences, even for a report
// that colours. It keeps a reference to the output, so the output must outlive the report.
std::unique_ptr<ColorTerminal> plain_terminal(support::RecordingOutput& out) {
  return std::make_unique<TerminfoTerminal>(out, std::nullopt);
}

// Several threads, so a test's name and its verdict come out together on one line when the result
// is known. That is why the notice about golden_slow running long stands on its own line and does
// not split the later result line.
TEST(PrettyReport, RendersFixedScenario) {
  support::RecordingOutput out;
  PrettyConsoleReport report(plain_terminal(out), /*colorize=*/false,
                             /*multithreaded=*/true,
                             TimingSettings{.enforce = true});
  play(report, support::fixed_scenario());
  // Failure blocks follow the order of the results, while the name lists are sorted: golden_bytes
  // comes last as a block and first as a name. golden_slow is missing from the shared blocks
  // because the pretty report gives time limit failures a section of their own, with their output
  // and then their names.
  const std::string expected =
      std::string(
          "\nrunning 7 tests (shuffle seed: 42)\n"
          "test golden_pass ... ok <0.250s>\n"
          "test golden_fail ... FAILED <1.500s>\n"
          "test golden_message ... FAILED <2.000s>\n"
          "test golden_ignored_reason ... ignored, needs \"network\"\n"
          "test golden_ignored ... ignored\n"
          "test golden_slow has been running for over 60 seconds\n"
          "test golden_slow ... FAILED (time limit exceeded) <1.000s>\n"
          "test golden_bytes ... FAILED <0.000s>\n") +
      kFailureBlocks +
      "\nfailures (time limit exceeded):\n"
      "\n---- golden_slow stdout ----\nslow\n\n"
      "\nfailures (time limit exceeded):\n"
      "    golden_slow\n" +
      kResultLine;
  EXPECT_EQ(out.text(), expected);
}

TEST(PrettyReport, OneAtATimeWithShowOutput) {
  support::RecordingOutput out;
  PrettyConsoleReport report(plain_terminal(out), false,
                             /*multithreaded=*/false, std::nullopt);
  // Only the result line gets the " - should panic" suffix; the list of successes shows the bare
  // name.
  TestDescriptor panics = integration_test("c_panics");
  panics.should_panic = ShouldPanic::YesWithMessage;
  RunSummary summary;
  summary.show_output = true;
  summary.total = 3;
  summary.passed = 3;
  // Deliberately out of order and partly without output. The report sorts the names, and a test
  // with empty output gets no block of its own but is still listed.
  summary.passes = {{integration_test("b_pass"), "hello\n"},
                    {integration_test("a_quiet"), ""},
                    {panics, ""}};
  EXPECT_TRUE(report.on_run_start(3, std::nullopt).ok());
  for (const auto& [descriptor, output] : summary.passes) {
    // The name stands on screen while the test runs.
    EXPECT_TRUE(report.on_test_start(descriptor).ok());
    EXPECT_TRUE(report
                    .on_test_result(descriptor, TestOutcome::ok(),
                                    milliseconds(5), output, {})
                    .ok());
  }
  bool success = false;
  EXPECT_TRUE(report.on_run_finish(summary, &success).ok());
  EXPECT_TRUE(success);
  // The verdict lines hold no second copy of the name, since on_test_start has already written it.
  // The 5 ms passed with each result do not show without timing settings, and the last line has no
  // "finished in" because the summary carries no run time.
  EXPECT_EQ(out.text(),
            "\nrunning 3 tests\n"
            "test b_pass ... ok\n"  // no timing settings: no time part
            "test a_quiet ... ok\n"
            "test c_panics - should panic ... ok\n"
            "\nsuccesses:\n"
            "\n---- b_pass stdout ----\nhello\n\n"
            "\nsuccesses:\n    a_quiet\n    b_pass\n    c_panics\n"
            "\ntest result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; "
            "0 filtered out\n\n");
}

// Only a count of 1 takes the singular "test", so 0 is plural, and the seed part appears only when
// a seed is given.
TEST(PrettyReport, HeaderCountsAndSeed) {
  struct Case {
    std::size_t count;
    std::optional<std::uint64_t> seed;
    const char* expected;
  } const kCases[] = {
      {0, std::nullopt, "\nrunning 0 tests\n"},
      {1, std::nullopt, "\nrunning 1 test\n"},
      {9, 42, "\nrunning 9 tests (shuffle seed: 42)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    support::RecordingOutput out;
    PrettyConsoleReport report(plain_terminal(out), false, false, std::nullopt);
    EXPECT_TRUE(report.on_run_start(c.count, c.seed).ok());
    EXPECT_EQ(out.text(), c.expected);
  }
}

// The blank line before the counts separates them from the names, so it is left out when nothing
// was listed. The terse listing has no count line at all.
TEST(ConsoleListing, LinesAndCountLine) {
  struct Case {
    ReportFormat format;
    std::size_t tests;
    const char* expected;
  } const kCases[] = {
      {ReportFormat::Pretty, 2, "a: test\nb: test\n\n2 tests, 0 benchmarks\n"},
      {ReportFormat::Pretty, 1, "a: test\n\n1 test, 0 benchmarks\n"},
      {ReportFormat::Pretty, 0, "0 tests, 0 benchmarks\n"},
      {ReportFormat::Terse, 2, "a: test\nb: test\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    support::RecordingOutput out;
    std::unique_ptr<ReportFormatter> report;
    if (c.format == ReportFormat::Pretty) {
      report = std::make_unique<PrettyConsoleReport>(plain_terminal(out), true,
                                                     false, std::nullopt);
    } else {
      report = std::make_unique<TerseConsoleReport>(plain_terminal(out), true);
    }
    EXPECT_TRUE(report->on_discovery_start().ok());
    // Two names are enough as long as no case lists more than 2 tests.
    const char* names[] = {"a", "b"};
    for (std::size_t i = 0; i < c.tests; ++i) {
      EXPECT_TRUE(
          report->on_test_discovered(integration_test(names[i]), "test").ok());
    }
    EXPECT_TRUE(report->on_discovery_finish({c.tests, 0, 0}).ok());
    EXPECT_EQ(out.text(), c.expected);
  }
}

// A failure first ends an open progress line with the number of tests shown so far, then takes a
// line of its own. After the pass that gives ". 1/7"; golden_message follows another failure, so
// there is no line to end. The timeout notice is written straight after "ii", and when golden_slow
// fails the count is 1 + 2 + 2 = 5. Its output appears nowhere, since the terse report has no
// section for time limit failures.
TEST(TerseReport, RendersFixedScenario) {
  support::RecordingOutput out;
  TerseConsoleReport report(plain_terminal(out), false);
  play(report, support::fixed_scenario());
  EXPECT_EQ(
      out.text(),
      std::string("\nrunning 7 tests (shuffle seed: 42)\n"
                  ". 1/7\n"
                  "golden_fail --- FAILED\n"
                  "golden_message --- FAILED\n"
                  "ii"
                  "test golden_slow has been running for over 60 seconds\n"
                  " 5/7\n"
                  "golden_slow --- FAILED\n"
                  "golden_bytes --- FAILED\n") +
          kFailureBlocks + kResultLine);
}

// A progress line ends after 87 marks, followed by the running count: 87, then 174. The remaining
// 200 - 174 = 26 marks get no count, because the run ends there; the newline that opens the result
// line closes them.
TEST(TerseReport, TwoHundredPassesWrapAt88Columns) {
  support::RecordingOutput out;
  TerseConsoleReport report(plain_terminal(out), false);
  std::vector<ScenarioStep> steps;
  steps.reserve(200);
  for (int i = 0; i < 200; ++i) {
    steps.push_back({integration_test("t" + std::to_string(i)),
                     TestOutcome::ok(), std::nullopt, ""});
  }
  play(report, steps);
  EXPECT_EQ(out.text(),
            "\nrunning 200 tests (shuffle seed: 42)\n" + std::string(87, '.') +
                " 87/200\n" + std::string(87, '.') + " 174/200\n" +
                std::string(26, '.') +
                "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 "
                "measured; 2 filtered out; finished in 3.75s\n\n");
}

TEST(TerseReport, OnlyTimeLimitFailuresAndLoneIgnoredTest) {
  {
    support::RecordingOutput out;
    TerseConsoleReport report(plain_terminal(out), false);
    play(report, {{integration_test("slow"), TestOutcome::time_limit_exceeded(),
                   milliseconds(2), "x"}});
    // The terse report prints both "failures" headings because a test failed, yet neither has an
    // entry: a time limit failure is named only on its own line above. That line has no count
    // before it, as no marks were open.
    EXPECT_EQ(out.text(),
              "\nrunning 1 test (shuffle seed: 42)\nslow --- FAILED\n"
              "\nfailures:\n\nfailures:\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 "
              "measured; 2 filtered out; finished in 3.75s\n\n");
  }
  {
    support::RecordingOutput out;
    TerseConsoleReport report(plain_terminal(out), false);
    TestDescriptor lone = integration_test("lone");
    // When the only test of a run is ignored, its message follows the result line. The terse run
    // of the fixed scenario also ignores a test with a reason but does not show it.
    lone.ignore = true;
    lone.set_ignore_message("needs a network");
    play(report, {{lone, TestOutcome::ignored(), std::nullopt, ""}});
    EXPECT_EQ(out.text(),
              "\nrunning 1 test (shuffle seed: 42)\ni"
              "\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 "
              "measured; 2 filtered out; finished in 3.75s\n\n"
              "test: lone, ignore_message: needs a network\n\n");
  }
}

// The pretty report lists tests over their time limit in a section of their
// own and leaves out an empty "failures" section; the terse one above keeps it.
TEST(PrettyReport, OnlyTimeLimitFailuresHaveTheirOwnSection) {
  support::RecordingOutput out;
  PrettyConsoleReport report(plain_terminal(out), false,
                             /*multithreaded=*/true, std::nullopt);
  play(report, {{integration_test("slow"), TestOutcome::time_limit_exceeded(),
                 milliseconds(2), "x"}});
  // The captured "x" has no newline and gets one, just as "hello\n" in an earlier test gains a
  // second; one is added either way. The 2 ms do not show, since there are no timing settings.
  EXPECT_EQ(out.text(),
            "\nrunning 1 test (shuffle seed: 42)\n"
            "test slow ... FAILED (time limit exceeded)\n"
            "\nfailures (time limit exceeded):\n"
            "\n---- slow stdout ----\nx\n"
            "\nfailures (time limit exceeded):\n    slow\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 "
            "measured; 2 filtered out; finished in 3.75s\n\n");
}

// Both limits are inclusive: exactly 1.000s is red and exactly 0.500s yellow, while 0.499s gets no
// colour. The verdict's colour is closed before the time's colour opens, so a slow test stays a
// green "ok" beside a red time. The time's leading space lies inside its colour.
TEST(ConsoleColour, WordsAndTimePartsAreWrapped) {
  struct Case {
    const char* name;
    TestOutcome outcome;
    Duration duration;
    const char* expected;
  } const kCases[] = {
      // One test at a time: the line waits for the next piece (no flush).
      {"critical", TestOutcome::ok(), milliseconds(1000),
       "<fg2>ok<reset><fg1> <1.000s><reset>\n"},
      {"warn", TestOutcome::ok(), milliseconds(500),
       "<fg2>ok<reset><fg3> <0.500s><reset>\n"},
      {"normal", TestOutcome::failed(), milliseconds(499),
       "<fg1>FAILED<reset> <0.499s>\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    PrettyConsoleReport report(std::make_unique<FakeTerminal>(&log), true,
                               false, TimingSettings{});
    // on_test_start was not called, and with one test at a time the result does not write the
    // name, so the log begins with the verdict.
    EXPECT_TRUE(report
                    .on_test_result(integration_test("t"), c.outcome,
                                    c.duration, "", {})
                    .ok());
    EXPECT_EQ(log, c.expected);
  }
}

TEST(ConsoleColour, OffWritesTheSameBytesWithoutSequences) {
  std::string log;
  TerseConsoleReport report(std::make_unique<FakeTerminal>(&log), false);
  EXPECT_TRUE(report
                  .on_test_result(integration_test("t"), TestOutcome::ignored(),
                                  std::nullopt, "", {})
                  .ok());
  RunSummary summary;
  // Only the count is set, with no failed test recorded. The count alone turns the verdict and the
  // success flag, and both headings appear with nothing under them.
  summary.failed = 1;
  bool success = true;
  EXPECT_TRUE(report.on_run_finish(summary, &success).ok());
  EXPECT_FALSE(success);
  // Each bar closes a piece: the mark, the two headings and the result line are flushed one by
  // one. The "i" has no count after it, as the run ends with its line still open.
  EXPECT_EQ(log,
            "i|\nfailures:\n|\nfailures:\n|\ntest result: FAILED. 0 passed; "
            "1 failed; 0 ignored; 0 measured; 0 filtered out\n\n|");
}

TEST(ConsoleColour, TerseOnColoursMarksAndVerdicts) {
  std::string log;
  TerseConsoleReport report(std::make_unique<FakeTerminal>(&log), true);
  EXPECT_TRUE(report.on_run_start(2, std::nullopt).ok());
  EXPECT_TRUE(report
                  .on_test_result(integration_test("a"), TestOutcome::ok(),
                                  std::nullopt, "", {})
                  .ok());
  EXPECT_TRUE(report
                  .on_test_result(integration_test("b"), TestOutcome::failed(),
                                  std::nullopt, "", {})
                  .ok());
  // The count that ends the progress line is flushed together with the failure that caused it, not
  // on its own. Only the mark and the word FAILED are coloured; the count and the test's name stay
  // plain.
  EXPECT_EQ(
      log,
      "\nrunning 2 tests\n|<fg2>.<reset>| 1/2\nb --- <fg1>FAILED<reset>\n|");
}

// An I/O error stops the piece sequence at once.
class FailsAfter final : public Output {
 public:
  // Lets this many writes through. Once the count is used up each later write fails too, so a
  // report that carried on after an error could not add text.
  explicit FailsAfter(int writes_allowed) : left_(writes_allowed) {}
  IoStatus write(std::string_view bytes) override {
    if (left_-- <= 0) return io_error_from_errno(28);
    text_.append(bytes);
    return {};
  }
  IoStatus flush() override { return {}; }
  const std::string& text() const { return text_; }

 private:
  int left_;
  std::string text_;
};

TEST(PrettyReport, ReturnsTheFirstWriteErrorAndStops) {
  // There is no HeldOutput here, so each part reaches the output as a separate write, and the
  // fourth, the verdict, is the one that fails.
  FailsAfter out(3);  // the name's parts: "test ", the name, " ... "
  PrettyConsoleReport report(
      std::make_unique<TerminfoTerminal>(out, std::nullopt), false, true,
      std::nullopt);
  const IoStatus status = report.on_test_result(
      integration_test("t"), TestOutcome::ok(), std::nullopt, "", {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().os_code, 28);
  EXPECT_EQ(out.text(), "test t ... ");
}

// As make_console_report builds them: the terminal writes into held pieces.
template <typename Report, typename... Args>
std::unique_ptr<Report> held_report(Output& out, bool colorize,
                                    Args&&... args) {
  // The terminal keeps a reference to the held output. Moving the pointer into the report leaves
  // the object where it is, so the reference stays valid, and the report then owns both.
  auto pieces = std::make_unique<HeldOutput>(out);
  auto terminal = std::make_unique<TerminfoTerminal>(
      *pieces, colorize ? std::optional(ansi_terminfo()) : std::nullopt);
  return std::make_unique<Report>(std::move(terminal), colorize,
                                  std::forward<Args>(args)...,
                                  std::move(pieces));
}

// Each line is one write, colour sequences included. With one test at a
// time the name goes out before its test runs, and a verdict goes out with
// what follows it at once: the next test's name, or the run's end.
TEST(PrettyReport, EachPieceIsOneWrite) {
  // Begins with "\ntest result: ok", 16 characters, so substr(16) in the colour case cuts off
  // exactly the plain verdict, and the coloured one is put in its place.
  const std::string end =
      "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 "
      "filtered out\n\n";
  const std::string green_ok = "\x1b[32mok\x1b[0m";
  const std::string time = "\x1b[33m <0.500s>\x1b[0m\n";
  struct Case {
    const char* name;
    bool multithreaded;
    bool colorize;
    std::vector<std::string> writes;
  } const kCases[] = {
      {"one thread",
       false,
       false,
       {"test a ... ", "ok <0.500s>\ntest b ... ", "ok <0.500s>\n" + end}},
      {"several threads",
       true,
       false,
       {"test a ... ok <0.500s>\n", "test b ... ok <0.500s>\n", end}},
      {"one thread, colour",
       false,
       true,
       {"test a ... ", green_ok + time + "test b ... ",
        green_ok + time + "\ntest result: " + green_ok + end.substr(16)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    support::RecordingOutput out;
    auto report = held_report<PrettyConsoleReport>(
        out, c.colorize, c.multithreaded, TimingSettings{});
    // Each result is recorded after it was reported, and the end of the run reads the totals from
    // here: two calls of record_result make the "2 passed".
    RunSummary summary;
    for (const char* name : {"a", "b"}) {
      EXPECT_TRUE(report->on_test_start(integration_test(name)).ok());
      EXPECT_TRUE(report
                      ->on_test_result(integration_test(name),
                                       TestOutcome::ok(), milliseconds(500), "",
                                       summary)
                      .ok());
      record_result(summary, integration_test(name), TestOutcome::ok(), "");
    }
    bool success = false;
    EXPECT_TRUE(report->on_run_finish(summary, &success).ok());
    EXPECT_TRUE(success);
    // One thread and several threads give the same text, cut differently. With one thread the
    // first verdict shares a write with the name of test b, and the last with the result line;
    // with several threads each line stands alone.
    EXPECT_EQ(out.writes, c.writes);
  }
}

// A verdict held for the next piece is not lost when that piece cannot be
// written: the error comes back from the call that wrote it, before the next
// test is started.
TEST(PrettyReport, HeldVerdictThatCannotBeWrittenIsAnError) {
  support::RecordingOutput out;
  // The count starts at 0, so the name of test a still gets through and the second write fails.
  out.fail_at = 1;
  auto report =
      held_report<PrettyConsoleReport>(out, false, false, std::nullopt);
  EXPECT_TRUE(report->on_test_start(integration_test("a")).ok());
  // Succeeds although the output is about to fail, because the verdict is only held at this point.
  EXPECT_TRUE(report
                  ->on_test_result(integration_test("a"), TestOutcome::ok(),
                                   std::nullopt, "", {})
                  .ok());
  const IoStatus status = report->on_test_start(integration_test("b"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
  EXPECT_EQ(out.writes, (std::vector<std::string>{"test a ... "}));
}

TEST(TerseReport, EachResultIsOneWrite) {
  support::RecordingOutput out;
  auto report = held_report<TerseConsoleReport>(out, false);
  EXPECT_TRUE(report->on_run_start(2, std::nullopt).ok());
  EXPECT_TRUE(report
                  ->on_test_result(integration_test("a"), TestOutcome::ok(),
                                   std::nullopt, "", {})
                  .ok());
  EXPECT_TRUE(report
                  ->on_test_result(integration_test("b"), TestOutcome::failed(),
                                   std::nullopt, "", {})
                  .ok());
  // The failure ends the open progress line and reports itself in the same write, so no other
  // output can come between the count and the failed test's name.
  EXPECT_EQ(out.writes, (std::vector<std::string>{"\nrunning 2 tests\n", ".",
                                                  " 1/2\nb --- FAILED\n"}));
}

TEST(PrettyReport, HeldLineThatCannotBeWrittenIsAnError) {
  support::RecordingOutput out;
  out.fail_at = 0;
  auto report =
      held_report<PrettyConsoleReport>(out, false, true, std::nullopt);
  // With several threads the line is written out before on_test_result returns, so the error comes
  // from this very call and not, as with one thread, from the next one.
  const IoStatus status = report->on_test_result(
      integration_test("t"), TestOutcome::ok(), std::nullopt, "", {});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
  EXPECT_TRUE(out.writes.empty());
}

}  // namespace
}  // namespace runner
