/*
 * Settles how a finished test counts: a pass may first turn into a time-limit failure, then the
 * outcome picks one counter and at most one list of the summary.
 */
#include "runner/results.h"

#include <utility>

namespace runner {

TestOutcome apply_time_limit(const TimingSettings& settings,
                             const TestDescriptor& descriptor,
                             TestOutcome outcome, Duration duration) {
  if (settings.enforce && outcome.kind == TestOutcome::Kind::Ok &&
      classify_duration(settings, descriptor.kind, duration) ==
          DurationLevel::Critical) {
    return TestOutcome::time_limit_exceeded();
  }
  return outcome;
}

void record_result(RunSummary& summary, const TestDescriptor& descriptor,
                   const TestOutcome& outcome, CapturedBytes output) {
  ResultList* list = nullptr;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      ++summary.passed;
      // The pass is already counted at this point, so `passed` can exceed `passes.size()`.
      if (!summary.show_output) return;
      list = &summary.passes;
      break;
    case TestOutcome::Kind::Ignored:
      ++summary.ignored;
      list = &summary.ignores;
      break;
    case TestOutcome::Kind::Failed:
      ++summary.failed;
      list = &summary.failures;
      break;
    case TestOutcome::Kind::FailedWithMessage:
      ++summary.failed;
      output.append("note: ");
      output.append(outcome.message);
      list = &summary.failures;
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      // Shares the counter of the other failures but not their list, so `failures` alone can hold
      // fewer entries than `failed`.
      ++summary.failed;
      list = &summary.time_failures;
      break;
  }
  // Each case above returns or sets `list`; a new Kind must do the same, or this dereferences
  // null.
  list->emplace_back(descriptor, std::move(output));
}

}  // namespace runner
