/*
 * Builds a fixed list of test results and plays it through a report formatter in run-loop order:
 * run start, then for each step its start, a timeout notice if it was warned, and its result, then
 * the finish. One RunSummary is carried through the loop and handed over with each result. The
 * first call that returns an error ends the playback, so later steps and the finish do not reach
 * the formatter.
 */
#include "runner/testing/fixed_scenario.h"

#include <chrono>
#include <utility>

#include "runner/results.h"
#include "runner/testing/catalogue_entries.h"

namespace runner::support {

std::vector<ScenarioStep> fixed_scenario() {
  using std::chrono::milliseconds;
  TestDescriptor ignored_reason = integration_test("golden_ignored_reason");
  ignored_reason.ignore = true;
  ignored_reason.set_ignore_message("needs \"network\"");
  TestDescriptor ignored_plain = integration_test("golden_ignored");
  ignored_plain.ignore = true;
  // The last output breaks UTF-8 twice: 0xff never occurs in it, and 0xc3 needs a continuation
  // byte, which '(' is not.
  return {
      {integration_test("golden_pass"), TestOutcome::ok(), milliseconds(250),
       "printed\n"},
      {integration_test("golden_fail"), TestOutcome::failed(),
       milliseconds(1500),
       "\nthread 'golden_fail' (7) panicked at tests/golden_vesk.cc:3:5:\n"
       "exit \"code\"\t\x1b[31m\\\n"},
      {integration_test("golden_message"),
       TestOutcome::failed_with("test did not panic as expected at "
                                "tests/golden_vesk.cc:10:1"),
       milliseconds(2000), ""},
      {ignored_reason, TestOutcome::ignored(), std::nullopt, ""},
      {ignored_plain, TestOutcome::ignored(), std::nullopt, ""},
      {integration_test("golden_slow"), TestOutcome::time_limit_exceeded(),
       milliseconds(1000), "slow\n", true},
      {integration_test("golden_bytes"), TestOutcome::failed(),
       std::chrono::nanoseconds(250), "bad \xff\xc3( end\n"},
  };
}

IoStatus play_run(ReportFormatter& formatter,
                  const std::vector<ScenarioStep>& steps, std::size_t selected,
                  bool* success) {
  RunSummary summary;
  summary.total = selected;
  summary.filtered_out = 2;
  if (IoStatus status = formatter.on_run_start(selected, 42); !status.ok()) {
    return status;
  }
  for (const auto& step : steps) {
    if (IoStatus status = formatter.on_test_start(step.descriptor);
        !status.ok()) {
      return status;
    }
    if (step.warned) {
      if (IoStatus status = formatter.on_test_timeout(step.descriptor);
          !status.ok()) {
        return status;
      }
    }
    if (IoStatus status = formatter.on_test_result(
            step.descriptor, step.outcome, step.duration, step.output, summary);
        !status.ok()) {
      return status;
    }
    // Recorded after the formatter call, so golden_fail, the second step, is reported with a
    // summary that holds golden_pass alone.
    record_result(summary, step.descriptor, step.outcome, step.output);
  }
  // Not a sum of the steps, whose durations come to 4.75 s and 250 ns in the fixed scenario.
  summary.run_duration = std::chrono::milliseconds(3750);
  return formatter.on_run_finish(summary, success);
}

}  // namespace runner::support
