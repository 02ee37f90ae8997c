/*
 * Reports a process that dies through std::terminate: the handler writes the dying thread's
 * captured output to stdout, then a failure report to stderr, and aborts. FatalHookScope swaps the
 * handler in and out, guarded by one process-wide flag. RunningTestScope keeps a per-thread
 * pointer from which the handler takes the report's position; the descriptor is borrowed and must
 * outlive the scope.
 */
#include "runner/run/fatal_hook.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

#include <cxxabi.h>

#include "platform/demangle.h"
#include "platform/os_error.h"
#include "platform/stdio.h"
#include "runner/failure_report.h"
#include "runner/output.h"
#include "runner/run/capture.h"
#include "runner/run/test_failure.h"

namespace runner {
namespace {

// The test whose body runs on this thread, if any.
thread_local const TestDescriptor* t_running_test = nullptr;

// The fatal-failure hook and the handler it replaced.
std::atomic<bool> g_hook_installed{false};
std::terminate_handler g_previous_terminate = nullptr;

// There is no exception when std::terminate was called directly, for instance by destroying a
// joinable std::thread.
std::string termination_message() {
  const std::exception_ptr error = std::current_exception();
  if (!error) return "the process was terminated (std::terminate was called)";
  std::string message =
      "the process was terminated by an uncaught exception of type `" +
      current_exception_type() + "`";
  // Rethrowing is how the handlers get at the value. One that is neither kind, such as an int,
  // leaves only its type in the message.
  try {
    std::rethrow_exception(error);
  } catch (const TestFailure& failure) {
    message += ": " + failure.message();
  } catch (const std::exception& exception) {
    message += ": ";
    message += exception.what();
  } catch (...) {
  }
  return message;
}

[[noreturn]] void on_fatal_failure() noexcept {
  // Both locks stay taken: nothing else may print while the process dies.
  stderr_lock().lock();
  stdout_lock().lock();
  platform::OsError error;
  // Null when this thread captures nothing.
  if (const CaptureSink sink = set_capture_sink(nullptr)) {
    sink->for_each_piece([&](std::string_view piece) {
      (void)platform::write_all(platform::StdStream::Out, piece, &error);
    });
  }
  const SourcePosition position = t_running_test != nullptr
                                      ? declaration_position(*t_running_test)
                                      : runner_position();
  (void)platform::write_all(platform::StdStream::Err,
                            failure_report(termination_message(), position),
                            &error);
  // A terminate handler must not return.
  std::abort();
}

void remove_fatal_failure_hook() {
  // Does nothing if no hook was installed, as when capture is off.
  if (g_hook_installed.exchange(false)) {
    std::set_terminate(g_previous_terminate);
  }
}

void install_fatal_failure_hook() {
  if (!g_hook_installed.exchange(true)) {
    g_previous_terminate = std::set_terminate(on_fatal_failure);
  }
}

}  // namespace

FatalHookScope::FatalHookScope(bool capture) {
  if (capture) install_fatal_failure_hook();
}

FatalHookScope::~FatalHookScope() {
  remove_fatal_failure_hook();
}

RunningTestScope::RunningTestScope(const TestDescriptor& descriptor)
    : outer_(std::exchange(t_running_test, &descriptor)) {}

RunningTestScope::~RunningTestScope() {
  t_running_test = outer_;
}

std::string current_exception_type() {
  // Also knows types not derived from std::exception.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr ? platform::demangled_name(type->name()) : "unknown";
}

}  // namespace runner
