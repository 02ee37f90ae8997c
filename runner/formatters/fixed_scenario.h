// Test support for the report formats: one small fixed run with every kind of
// result, played through a formatter the way the run loop calls it, and
// outputs that record or refuse writes.
#ifndef RUNNER_FORMATTERS_FIXED_SCENARIO_H_
#define RUNNER_FORMATTERS_FIXED_SCENARIO_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/io_error.h"
#include "runner/output.h"
#include "runner/report_formatter.h"

namespace runner::scenario {

// Keeps every write apart, so a test can see how a report was cut.
class RecordingOutput final : public Output {
 public:
  IoStatus write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return {};
  }
  IoStatus flush() override { return {}; }
  std::string text() const {
    std::string all;
    for (const auto& piece : writes)
      all += piece;
    return all;
  }
  std::vector<std::string> writes;
};

// Refuses every write as a closed pipe does.
class FailingOutput final : public Output {
 public:
  IoStatus write(std::string_view) override {
    return IoError{IoErrorKind::BrokenPipe, 32, "Broken pipe"};
  }
  IoStatus flush() override { return {}; }
};

inline TestDescriptor integration_test(std::string name) {
  TestDescriptor d;
  d.name = std::move(name);
  d.kind = TestKind::Integration;
  d.source_path = "tests/golden_vesk.cc";
  return d;
}

struct ScenarioStep {
  TestDescriptor descriptor;
  TestOutcome outcome;
  std::optional<Duration> duration;
  std::string output;
  bool warned = false;  // reported as running long before its result
};

// Seven results, in this order: a pass with output, a failure whose output
// holds quotes, a tab, ESC and a backslash, a failure with a message, an
// ignored test with and one without a reason, a time-limit failure, and a
// failure whose output is not valid UTF-8.
inline std::vector<ScenarioStep> fixed_scenario() {
  using std::chrono::milliseconds;
  TestDescriptor ignored_reason = integration_test("golden_ignored_reason");
  ignored_reason.ignore = true;
  ignored_reason.ignore_message = "needs \"network\"";
  TestDescriptor ignored_plain = integration_test("golden_ignored");
  ignored_plain.ignore = true;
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

// Plays `steps` through `formatter` as one sequential run of `selected` tests
// (more than the steps when a run stops early) with shuffle seed 42, two
// tests filtered out and a run duration of 3.75 s. Returns the first error;
// *success gets the run's success flag.
inline IoStatus play_run(ReportFormatter& formatter,
                         const std::vector<ScenarioStep>& steps,
                         std::size_t selected, bool* success) {
  RunSummary summary;
  summary.total = selected;
  summary.filtered_out = 2;
  if (IoStatus status = formatter.on_run_start(selected, 42)) return status;
  for (const auto& step : steps) {
    if (IoStatus status = formatter.on_test_start(step.descriptor)) {
      return status;
    }
    if (step.warned) {
      if (IoStatus status = formatter.on_test_timeout(step.descriptor)) {
        return status;
      }
    }
    if (IoStatus status =
            formatter.on_test_result(step.descriptor, step.outcome,
                                     step.duration, step.output, summary)) {
      return status;
    }
    record_result(summary, step.descriptor, step.outcome, step.output);
  }
  summary.run_duration = std::chrono::milliseconds(3750);
  return formatter.on_run_finish(summary, success);
}

}  // namespace runner::scenario

#endif  // RUNNER_FORMATTERS_FIXED_SCENARIO_H_
