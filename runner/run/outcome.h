// The verdict on one test: how its body ended, its should-panic mode and its
// time limit decide the outcome; texts in messages appear in quoted form.
#ifndef RUNNER_RUN_OUTCOME_H_
#define RUNNER_RUN_OUTCOME_H_

#include <optional>
#include <string>
#include <string_view>

#include "runner/results.h"
#include "runner/test_types.h"
#include "runner/time/time_limits.h"

namespace runner {

// How a test body ended.
struct BodyEnd {
  enum class Kind {
    Returned,      // success
    Failed,        // raised a failure or returned a failure text: `payload`
    FailedOpaque,  // raised something that is not text; `payload` names its
                   // type
    Skipped,       // stopped itself at run time; `payload` is the reason
  };
  Kind kind = Kind::Returned;
  std::string payload;
};

// The verdict on one test from how its body ended, its should-panic mode and,
// when measured, its duration against the enforced limits. Runs on the test's
// thread.
TestOutcome compute_outcome(const TestDescriptor& descriptor,
                            const BodyEnd& end,
                            const std::optional<TimingSettings>& timing,
                            std::optional<Duration> duration);

// A passing result whose thread then ended by a failure becomes a failure.
TestOutcome outcome_after_join(TestOutcome outcome, bool failed_after_result);

}  // namespace runner

#endif  // RUNNER_RUN_OUTCOME_H_
