// The results of tests and of a run, shared by the run loop and every report
// format.
#ifndef RUNNER_RESULTS_H_
#define RUNNER_RESULTS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/captured_bytes.h"
#include "runner/test_types.h"
#include "runner/time/time_limits.h"

namespace runner {

struct TestOutcome {
  enum class Kind {
    Ok,
    Failed,
    FailedWithMessage,
    Ignored,
    TimeLimitExceeded
  };
  Kind kind = Kind::Ok;
  std::string message;  // FailedWithMessage only

  static TestOutcome ok() { return {Kind::Ok, {}}; }
  static TestOutcome failed() { return {Kind::Failed, {}}; }
  static TestOutcome failed_with(std::string text) {
    return {Kind::FailedWithMessage, std::move(text)};
  }
  static TestOutcome ignored() { return {Kind::Ignored, {}}; }
  static TestOutcome time_limit_exceeded() {
    return {Kind::TimeLimitExceeded, {}};
  }
  bool is_failure() const {
    return kind == Kind::Failed || kind == Kind::FailedWithMessage ||
           kind == Kind::TimeLimitExceeded;
  }
  friend bool operator==(const TestOutcome&, const TestOutcome&) = default;
};

// Turns a passing test that reached its critical time into a time-limit
// failure when limits are enforced; every other outcome stays.
TestOutcome apply_time_limit(const TimingSettings& settings,
                             const TestDescriptor& descriptor,
                             TestOutcome outcome, Duration duration);

struct FinishedTest {
  std::size_t sequence = 0;
  TestDescriptor descriptor;
  TestOutcome outcome;
  std::optional<Duration> duration;  // only when timing is on
  CapturedBytes output;              // not always UTF-8
};

using ResultList = std::vector<std::pair<TestDescriptor, CapturedBytes>>;

struct RunSummary {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::optional<Duration> run_duration;
  ResultList failures;
  ResultList passes;
  ResultList ignores;
  ResultList time_failures;
  bool show_output = false;
};

// Counts a finished test into `summary`: the counter and the list its outcome
// belongs to, with a copy of its descriptor and its output; a failure with a
// message gets "note: {message}" after its output, as the failure sections show
// it. The one place that decides which list a result goes to, for the run loop
// and for the tests of the report formats alike. Passes are listed only when
// `summary.show_output` is set: nothing else reads them, and a large run would
// otherwise keep every passing test to its end (and copy every descriptor).
void record_result(RunSummary& summary, const TestDescriptor& descriptor,
                   const TestOutcome& outcome, CapturedBytes output);

// Counters of listing mode.
struct ListingCounts {
  std::size_t tests = 0;
  std::size_t benchmarks = 0;
  std::size_t ignored = 0;
};

}  // namespace runner

#endif  // RUNNER_RESULTS_H_
