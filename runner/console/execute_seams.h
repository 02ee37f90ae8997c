// The run loop's parts that tests drive directly: the outcome rules, the
// concurrency variable, and execute_run with its clock, waiting and thread
// creation replaced.
#ifndef RUNNER_CONSOLE_EXECUTE_SEAMS_H_
#define RUNNER_CONSOLE_EXECUTE_SEAMS_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/env.h"
#include "runner/console/execute.h"
#include "runner/results.h"
#include "runner/time/time_limits.h"

namespace runner {

// How a test body ended.
struct BodyEnd {
  enum class Kind {
    Returned,      // success
    Failed,        // raised a failure or returned a failure text: `payload`
    FailedOpaque,  // raised something that is not text; `payload` names its
                   // type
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

// `text` in double quotes with `\`, `"` and control characters escaped.
std::string quoted_form(std::string_view text);

// The value of GOLDEN_TEST_THREADS as a thread count: an optional "+" and
// decimal digits, not zero, at most 2^64-1. Nothing when malformed.
std::optional<std::size_t> parse_thread_count(std::string_view text);

// The number of tests that may run at once without --test-threads: the
// GOLDEN_TEST_THREADS value (a malformed one is an internal failure), else
// the processor count.
std::size_t default_concurrency(const platform::EnvReader& env);

// What execute_run uses from its surroundings.
struct ExecuteSeams {
  using TimePoint = std::chrono::steady_clock::time_point;
  // Blocks with `lock` held until `ready()` or the clock reaches `deadline`.
  using WaitUntil = std::function<void(
      std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
      const std::function<bool()>& ready, TimePoint deadline)>;
  using StartThread = std::function<std::thread(std::function<void()>)>;

  // Deadlines, the run's duration and, with timing on, test durations. Must
  // outlive every test thread (fail-fast leaves some running).
  const Clock* clock = &real_clock();
  WaitUntil wait_until;      // default: the condition variable's own wait
  StartThread start_thread;  // default: a std::thread
  platform::EnvReader env;   // default: the process environment
};

[[nodiscard]] IoStatus execute_run(const RunOptions& options,
                                   TestCatalogue catalogue,
                                   const FormatterFactory& make_formatter,
                                   bool* success, const ExecuteSeams& seams);

}  // namespace runner

#endif  // RUNNER_CONSOLE_EXECUTE_SEAMS_H_
