// Test support for the report formats: one small fixed run with every kind of
// result, played through a formatter the way the run loop calls it.
#ifndef RUNNER_TESTING_FIXED_SCENARIO_H_
#define RUNNER_TESTING_FIXED_SCENARIO_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "runner/io_error.h"
#include "runner/report_formatter.h"

namespace runner::support {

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
std::vector<ScenarioStep> fixed_scenario();

// Plays `steps` through `formatter` as one sequential run of `selected` tests
// (more than the steps when a run stops early) with shuffle seed 42, two
// tests filtered out and a run duration of 3.75 s. Returns the first error;
// *success gets the run's success flag.
IoStatus play_run(ReportFormatter& formatter,
                  const std::vector<ScenarioStep>& steps, std::size_t selected,
                  bool* success);

}  // namespace runner::support

#endif  // RUNNER_TESTING_FIXED_SCENARIO_H_
