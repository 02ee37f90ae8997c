// The run loop as tests drive it: execute_run with its clock, waiting, thread
// creation and environment replaced.
#ifndef RUNNER_RUN_EXECUTE_SEAMS_H_
#define RUNNER_RUN_EXECUTE_SEAMS_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/env.h"
#include "runner/run/execute.h"
#include "runner/time/clock.h"

namespace runner {

// What execute_run uses from its surroundings.
struct ExecuteSeams {
  using TimePoint = std::chrono::steady_clock::time_point;
  // Blocks with `lock` held until `ready()` or the clock reaches `deadline`.
  using WaitUntil = std::function<void(
      std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
      const std::function<bool()>& ready, TimePoint deadline)>;
  using StartThread = std::function<std::thread(std::function<void()>)>;
  using EndLiveResources = std::function<void()>;

  // Deadlines, the run's duration and, with timing on, test durations. Must
  // outlive every test thread (fail-fast leaves some running).
  const Clock* clock = &real_clock();
  WaitUntil wait_until;      // default: the condition variable's own wait
  StartThread start_thread;  // default: a std::thread
  platform::EnvReader env;   // default: the process environment
  // What fail-fast calls before abandoning the running tests; the default,
  // platform::end_live_resources, ends the whole process's children and
  // scratch directories for good, so a test process replaces it.
  EndLiveResources end_live_resources;
};

IoStatus execute_run(const RunOptions& options, TestCatalogue catalogue,
                     const FormatterFactory& make_formatter, bool* success,
                     const ExecuteSeams& seams);

}  // namespace runner

#endif  // RUNNER_RUN_EXECUTE_SEAMS_H_
