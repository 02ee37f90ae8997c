/*
 * Runs a test's body so that its failures end up in a TestResult. run_test_body creates one shared
 * failure list, run_recording makes it current on the thread while the body runs, and check_failed
 * finds it through the thread-local pointer. Threads begun through start_thread get the same list,
 * so their failures join the same result. That result is read once, right after the body ends, so
 * such threads have to be joined before then.
 */
#include "runner/api/test_body.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runner/api/check.h"
#include "runner/api/checks.h"
#include "runner/run/capture.h"

namespace runner {
namespace {

// The failures of one test, from its own thread and the threads it started.
class RecordedFailures {
 public:
  void add(std::string message) {
    const std::lock_guard<std::mutex> lock(mu_);
    messages_.push_back(std::move(message));
  }
  TestResult result() const {
    const std::lock_guard<std::mutex> lock(mu_);
    if (messages_.empty()) return std::nullopt;
    std::string text;
    for (const std::string& message : messages_) {
      // The separator goes in only once there is text: messages "a" and "b" give "a", a newline,
      // then "b".
      if (!text.empty()) text += '\n';
      text += message;
    }
    return text;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> messages_;  // Guarded by mu_.
};

using SharedFailures = std::shared_ptr<RecordedFailures>;

// Null unless a FailuresScope is alive on this thread; check_failed and start_thread take null to
// mean that no test is recording here.
thread_local SharedFailures current_failures;

// Makes `failures` the calling thread's for the scope's life.
class FailuresScope {
 public:
  explicit FailuresScope(SharedFailures failures)
      : outer_(std::exchange(current_failures, std::move(failures))) {}
  ~FailuresScope() { current_failures = std::move(outer_); }
  FailuresScope(const FailuresScope&) = delete;
  FailuresScope& operator=(const FailuresScope&) = delete;
  FailuresScope(FailuresScope&&) = delete;
  FailuresScope& operator=(FailuresScope&&) = delete;

 private:
  SharedFailures outer_;
};

// Runs `body` with `failures` recording; a failure or exception ending it
// is recorded too, so nothing escapes but a skip.
void run_recording(const std::function<void()>& body,
                   const SharedFailures& failures, SourcePosition declared) {
  const FailuresScope scope(failures);
  try {
    body();
  } catch (const TestFailure& failure) {
    failures->add(failure.message());
  } catch (const TestSkipped&) {
    // Must come before the catch-all, which would otherwise record a skip as a failure.
    throw;
  } catch (...) {
    std::string message =
        "uncaught exception of type " + check_detail::caught_exception_text();
    write_failure_report(message, declared);
    failures->add(std::move(message));
  }
}

}  // namespace

void check_failed(std::string message, OnFailure mode,
                  SourcePosition position) {
  // The code below relies on fail not returning, since it dereferences current_failures, which may
  // be null here.
  if (mode == OnFailure::EndTest || !current_failures) {
    fail(std::move(message), position);
  }
  write_failure_report(message, position);
  current_failures->add(std::move(message));
}

TestResult run_test_body(const std::function<void()>& body,
                         SourcePosition declared) {
  const auto failures = std::make_shared<RecordedFailures>();
  run_recording(body, failures, declared);
  return failures->result();
}

std::thread start_thread(std::function<void()> body, SourcePosition position) {
  // Read on the starting thread: the variable is thread-local, so inside the new thread it would
  // still be null. The thread's name is captured early for the same reason.
  SharedFailures failures = current_failures;
  if (!failures) return spawn_thread(std::move(body));
  return spawn_thread([failures = std::move(failures), body = std::move(body),
                       position, name = current_thread_name()] {
    // Its reports name the test it works for.
    set_current_thread_name(name);
    try {
      run_recording(body, failures, position);
    } catch (const TestSkipped&) {
      // A skip cannot travel from this thread to the one running the test, so it is turned into a
      // recorded failure here.
      std::string message = "a test can skip itself only on its own thread";
      write_failure_report(message, position);
      failures->add(std::move(message));
    }
  });
}

}  // namespace runner
