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

}  // namespace runner
