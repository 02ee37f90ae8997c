#include "runner/run/execute.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/live_resources.h"
#include "platform/stdio.h"
#include "platform/thread.h"
#include "runner/console/run_log.h"
#include "runner/failure_report.h"
#include "runner/output.h"
#include "runner/run/capture.h"
#include "runner/run/execute_seams.h"
#include "runner/run/fatal_hook.h"
#include "runner/run/outcome.h"
#include "runner/run/test_failure.h"
#include "runner/run/thread_count.h"
#include "runner/selection.h"

namespace runner {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// C++ code throws strings and exceptions as often as it fails through the
// suite's checks: their text is the failure message.
BodyEnd thrown_text(const TestDescriptor& descriptor, std::string message) {
  write_failure_report(message, declaration_position(descriptor));
  return {BodyEnd::Kind::Failed, std::move(message)};
}

BodyEnd invoke_body(const TestDescriptor& descriptor, const TestBody& body) {
  try {
    if (body.is_benchmark()) {
      BenchContext context;
      body.bench(context);
      return {BodyEnd::Kind::Returned, {}};
    }
    TestResult result = body.test();
    if (result.has_value()) {
      return {BodyEnd::Kind::Failed, std::move(*result)};
    }
    return {BodyEnd::Kind::Returned, {}};
  } catch (const TestFailure& failure) {
    return {BodyEnd::Kind::Failed, failure.message()};
  } catch (const TestSkipped& skipped) {
    return {BodyEnd::Kind::Skipped, skipped.reason()};
  } catch (const std::exception& error) {
    return thrown_text(descriptor, error.what());
  } catch (const std::string& text) {
    return thrown_text(descriptor, text);
  } catch (const char* text) {
    // Also catches a thrown `char*`; a null pointer carries no text.
    return thrown_text(descriptor, text != nullptr ? text : "");
  } catch (...) {
    std::string type = current_exception_type();
    write_failure_report("test body threw a value of type `" + type + "`",
                         declaration_position(descriptor));
    return {BodyEnd::Kind::FailedOpaque, std::move(type)};
  }
}

// One test's run, shared by the main thread and the test's thread. Under
// fail-fast the thread may outlive the run and the options, so it finds here
// everything it uses (the body is the catalogue's, which lives for the whole
// process).
struct TestRun {
  std::size_t sequence = 0;
  // The catalogue's descriptor (not owned), or the selection's adjusted copy.
  std::shared_ptr<const TestDescriptor> descriptor;
  // Set when the test skipped itself: the descriptor with the reason as its
  // ignore message, which the reports show. `descriptor` stays, as the
  // thread's name refers to it.
  std::shared_ptr<const TestDescriptor> skipped;
  const TestBody* body = nullptr;
  bool capture = true;
  std::optional<TimingSettings> timing;
  const Clock* clock = nullptr;
  // The capture sink: threads the test starts refer to it through the run.
  CapturedOutput output;
  // Written before the run is sent, read after it is received.
  TestOutcome outcome;
  std::optional<Duration> duration;
  CapturedBytes captured;  // the output's bytes when the body ended
  // Set when the thread ended by a failure after sending; read after the join.
  std::atomic<bool> failed_after_result{false};
};

using SharedRun = std::shared_ptr<TestRun>;

// Runs the body on the calling thread and keeps how it ended in `run`.
void run_test(const SharedRun& run) {
  const TestDescriptor& descriptor = *run->descriptor;
  CaptureSink previous;
  if (run->capture) previous = set_capture_sink(CaptureSink(run, &run->output));
  std::optional<TimePoint> start;
  if (run->timing.has_value()) start = run->clock->now();

  const BodyEnd end = [&] {
    const RunningTestScope running(descriptor);
    return invoke_body(descriptor, *run->body);
  }();
  if (start.has_value()) {
    run->duration =
        std::chrono::duration_cast<Duration>(run->clock->now() - *start);
  }
  if (run->capture) set_capture_sink(std::move(previous));
  run->outcome = compute_outcome(descriptor, end, run->timing, run->duration);
  if (end.kind == BodyEnd::Kind::Skipped) {
    auto reported = std::make_shared<TestDescriptor>(descriptor);
    reported->set_ignore_message(end.payload);
    run->skipped = std::move(reported);
  }
  run->captured = run->output.take();
}

// Many test threads send, the main thread receives; never full, so sending
// never blocks. Shared with the threads, which may outlive the run.
class ResultChannel {
 public:
  void send(SharedRun run) {
    {
      std::lock_guard<std::mutex> guard(mu_);
      queue_.push_back(std::move(run));
    }
    cv_.notify_one();
  }

  SharedRun receive() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !queue_.empty(); });
    return pop();
  }

  SharedRun receive_until(TimePoint deadline,
                          const ExecuteSeams::WaitUntil& wait_until) {
    std::unique_lock<std::mutex> lock(mu_);
    wait_until(
        lock, cv_, [this] { return !queue_.empty(); }, deadline);
    if (queue_.empty()) return nullptr;
    return pop();
  }

 private:
  SharedRun pop() {
    SharedRun run = std::move(queue_.front());
    queue_.pop_front();
    return run;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<SharedRun> queue_;  // Guarded by mu_.
};

struct RunningTest {
  SharedRun run;
  std::thread thread;  // not joinable when the test ran without one
};

struct Deadline {
  std::size_t sequence = 0;
  TimePoint at;
};

std::string describe_spawn_error(const std::system_error& error) {
  const std::error_category& category = error.code().category();
  if (category == std::generic_category() ||
      category == std::system_category()) {
    return describe(io_error_from_errno(error.code().value()));
  }
  return error.what();
}

// Owns the dispatch of one run on the main thread.
class Dispatcher {
 public:
  Dispatcher(const RunOptions& options, const ExecuteSeams& seams,
             ReportFormatter& formatter, RunLog* log, RunSummary& summary)
      : options_(options),
        seams_(seams),
        formatter_(formatter),
        log_(log),
        summary_(summary),
        channel_(std::make_shared<ResultChannel>()) {}

  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  Dispatcher(Dispatcher&&) = delete;
  Dispatcher& operator=(Dispatcher&&) = delete;

  // Abandons whatever still runs: an I/O error or fail-fast ended the run.
  ~Dispatcher() { abandon(); }

  // Runs `queue` with at most `n` tests at a time. Sets *stop when fail-fast
  // ended the dispatch.
  IoStatus run(const std::vector<SelectedEntry>& queue, std::size_t n,
               bool ignore_all, bool* stop) {
    const bool concurrent = n > 1;
    std::size_t next = 0;
    std::size_t pending = 0;
    while (next < queue.size() || pending > 0) {
      while (pending < n && next < queue.size()) {
        const SelectedEntry& entry = queue[next++];
        const TimePoint deadline = seams_.clock->now() + kLongRunningDelay;
        if (IoStatus status = formatter_.on_test_start(entry.descriptor());
            !status.ok()) {
          return status;
        }
        start(entry, ignore_all);
        if (concurrent) deadlines_.push_back({entry.sequence, deadline});
        ++pending;
      }
      SharedRun result;
      // One test at a time: its thread sends the result before it ends, so
      // joining first leaves one wait per test instead of a wait for the
      // result and another for the join.
      if (!concurrent) join_running();
      if (IoStatus status = wait_for_result(concurrent, &result);
          !status.ok()) {
        return status;
      }
      auto running = running_.find(result->sequence);
      if (running == running_.end()) {
        internal_failure("received the result of a test that is not running",
                         runner_position());
      }
      if (running->second.thread.joinable()) running->second.thread.join();
      running_.erase(running);
      result->outcome = outcome_after_join(std::move(result->outcome),
                                           result->failed_after_result.load());
      if (IoStatus status = report(*result); !status.ok()) return status;
      --pending;
      if (options_.fail_fast && result->outcome.is_failure()) {
        // The abandoned tests never get to end their tools or remove their
        // sandboxes.
        seams_.end_live_resources();
        *stop = true;
        return {};
      }
    }
    return {};
  }

 private:
  void start(const SelectedEntry& entry, bool ignore_all) {
    auto run = std::make_shared<TestRun>();
    run->sequence = entry.sequence;
    run->descriptor = entry.adjusted;
    if (!run->descriptor) {
      // The catalogue lives for the whole process: nothing to own.
      run->descriptor = std::shared_ptr<const TestDescriptor>(
          std::shared_ptr<const void>(), entry.catalogued);
    }
    RunningTest& running = running_[entry.sequence];
    running.run = run;
    if (ignore_all || run->descriptor->ignore) {
      run->outcome = TestOutcome::ignored();
      channel_->send(std::move(run));
      return;
    }
    run->body = entry.body;
    run->capture = !options_.no_capture;
    run->timing = options_.timing;
    run->clock = seams_.clock;
    auto thread_body = [run, channel = channel_] {
      name_test_thread(run->descriptor->name);
      run_test(run);
      channel->send(run);
      try {
        set_capture_sink(nullptr);
      } catch (...) {
        run->failed_after_result = true;
      }
    };
    try {
      running.thread = seams_.start_thread
                           ? seams_.start_thread(std::move(thread_body))
                           : std::thread(std::move(thread_body));
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::resource_unavailable_try_again) {
        internal_failure("failed to spawn thread to run test: " +
                             describe_spawn_error(error),
                         runner_position());
      }
      // Out of threads: run it here, on the main thread.
      run_test(run);
      channel_->send(std::move(run));
    }
  }

  IoStatus wait_for_result(bool concurrent, SharedRun* result) {
    while (true) {
      if (!concurrent || deadlines_.empty()) {
        *result = channel_->receive();
      } else {
        *result =
            channel_->receive_until(deadlines_.front().at, seams_.wait_until);
      }
      if (concurrent) {
        const TimePoint now = seams_.clock->now();
        while (!deadlines_.empty() && deadlines_.front().at <= now) {
          const auto running = running_.find(deadlines_.front().sequence);
          deadlines_.pop_front();
          if (running == running_.end()) continue;
          if (IoStatus status =
                  formatter_.on_test_timeout(*running->second.run->descriptor);
              !status.ok()) {
            return status;
          }
        }
      }
      if (*result) return {};
    }
  }

  // Reports one result; its output then moves into the summary (captured
  // output can be large, so it is never copied).
  IoStatus report(TestRun& result) {
    const TestDescriptor& descriptor =
        result.skipped ? *result.skipped : *result.descriptor;
    if (log_ != nullptr) {
      if (IoStatus status =
              log_result(*log_, descriptor, result.outcome, result.duration);
          !status.ok()) {
        return status;
      }
    }
    if (IoStatus status = formatter_.on_test_result(descriptor, result.outcome,
                                                    result.duration,
                                                    result.captured, summary_);
        !status.ok()) {
      return status;
    }
    record_result(summary_, descriptor, result.outcome,
                  std::move(result.captured));
    return {};
  }

  void join_running() {
    for (auto& [sequence, running] : running_) {
      if (running.thread.joinable()) running.thread.join();
    }
  }

  // Leaves running tests to finish on their own; their results go to the
  // channel, which they keep alive, and are never read. Their runs stay for
  // the rest of the process: the thread's name is its descriptor's until the
  // thread has ended, which nobody waits for.
  void abandon() {
    static auto* const kAbandoned = new std::vector<SharedRun>;
    for (auto& [sequence, running] : running_) {
      if (running.thread.joinable()) {
        running.thread.detach();
        kAbandoned->push_back(std::move(running.run));
      }
    }
    running_.clear();
    deadlines_.clear();
  }

  const RunOptions& options_;
  const ExecuteSeams& seams_;
  ReportFormatter& formatter_;
  RunLog* log_;
  RunSummary& summary_;
  std::shared_ptr<ResultChannel> channel_;
  std::map<std::size_t, RunningTest> running_;
  std::deque<Deadline> deadlines_;
};

std::size_t concurrency(const RunOptions& options,
                        const platform::EnvReader& env) {
  if (options.test_threads.has_value()) {
    return std::max<std::size_t>(1, *options.test_threads);
  }
  std::size_t count = 1;
  std::string error;
  if (!default_concurrency(env, &count, &error)) {
    internal_failure(error, runner_position());
  }
  return count;
}

}  // namespace

IoStatus execute_run(const RunOptions& options, TestCatalogue catalogue,
                     const FormatterFactory& make_formatter, bool* success) {
  return execute_run(options, catalogue, make_formatter, success,
                     ExecuteSeams{});
}

IoStatus execute_run(const RunOptions& options, TestCatalogue catalogue,
                     const FormatterFactory& make_formatter, bool* success,
                     const ExecuteSeams& given_seams) {
  ExecuteSeams seams = given_seams;
  if (!seams.wait_until) {
    seams.wait_until =
        [](std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
           const std::function<bool()>& ready,
           TimePoint deadline) { cv.wait_until(lock, deadline, ready); };
  }
  if (!seams.env) seams.env = platform::process_env();
  if (!seams.end_live_resources) {
    seams.end_live_resources = [] { platform::end_live_resources(); };
  }
  if (current_thread_name() == "<unnamed>") set_current_thread_name("main");

  install_capture_streams();
  const FatalHookScope hook(!options.no_capture);

  const std::size_t n = concurrency(options, seams.env);
  std::unique_ptr<ReportFormatter> formatter = make_formatter(n > 1);
  if (!formatter)
    internal_failure("no report formatter for this run", runner_position());
  std::unique_ptr<RunLog> log;
  if (options.logfile.has_value()) {
    if (IoStatus status = open_run_log(*options.logfile, &log); !status.ok()) {
      return status;
    }
  }
  const TimePoint run_start = seams.clock->now();

  TestSelection selection;
  std::string error;
  if (!prepare_run(catalogue, options, &selection, &error)) {
    internal_failure(error, runner_position());
  }
  RunSummary summary;
  summary.filtered_out = selection.filtered_out;
  summary.total = selection.tests.size() + selection.benchmarks.size();
  summary.show_output = options.show_output;
  if (IoStatus status = formatter->on_run_start(summary.total, selection.seed);
      !status.ok()) {
    return status;
  }

  {
    Dispatcher dispatcher(options, seams, *formatter, log.get(), summary);
    bool stop = false;
    if (IoStatus status =
            dispatcher.run(selection.tests, n, !options.tests_enabled, &stop);
        !status.ok()) {
      return status;
    }
    if (!stop) {
      if (IoStatus status =
              dispatcher.run(selection.benchmarks, 1, false, &stop);
          !status.ok()) {
        return status;
      }
    }
  }

  summary.run_duration =
      std::chrono::duration_cast<Duration>(seams.clock->now() - run_start);
  if (IoStatus status = formatter->on_run_finish(summary, success);
      !status.ok()) {
    return status;
  }
  return {};
}

}  // namespace runner
