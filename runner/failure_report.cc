#include "runner/failure_report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/stack_trace.h"
#include "platform/thread.h"
#include "runner/output.h"
#include "runner/variables.h"

namespace runner {
namespace {

// Null until the thread is given a name. A test thread's name is its test's,
// which outlives the thread: no copy, and no destructor at the thread's exit.
thread_local const std::string* t_thread_name = nullptr;
// A name given by value (the main thread's).
thread_local std::string t_own_name;

// Only the first failure of the process carries the backtrace note.
std::atomic<bool> g_first_failure_seen{false};

bool backtrace_requested() {
  const std::optional<std::string> value =
      platform::get_env(kBacktraceVariable);
  return value.has_value() && *value != "0";
}

}  // namespace

SourcePosition runner_position(SourcePosition position) {
  const std::size_t root = position.file.rfind("/runner/");
  if (root != std::string_view::npos) position.file.remove_prefix(root + 1);
  return position;
}

SourcePosition declaration_position(const TestDescriptor& descriptor) {
  return {descriptor.source_path, descriptor.start_line, descriptor.start_col};
}

std::string current_thread_name() {
  return t_thread_name != nullptr ? *t_thread_name : std::string("<unnamed>");
}

void set_current_thread_name(std::string name) {
  t_own_name = std::move(name);
  t_thread_name = &t_own_name;
}

void name_test_thread(const std::string& name) {
  platform::set_current_thread_name(name);
  t_thread_name = &name;
}

std::string failure_report(std::string_view message, SourcePosition position) {
  std::string report = "\nthread '";
  report += current_thread_name();
  report += "' (";
  report += std::to_string(platform::current_thread_id());
  report += ") panicked at ";
  report += position.file;
  report += ':';
  report += std::to_string(position.line);
  report += ':';
  report += std::to_string(position.column);
  report += ":\n";
  report += message;
  report += '\n';
  const bool first = !g_first_failure_seen.exchange(true);
  if (backtrace_requested()) {
    report += platform::current_stack_trace();
  } else if (first) {
    report += "note: run with `";
    report += kBacktraceVariable;
    report += "=1` environment variable to display a backtrace\n";
  }
  return report;
}

void internal_failure(std::string_view message, SourcePosition position) {
  // Errors writing the report cannot be reported anywhere else.
  (void)write_stderr(failure_report(message, position));
  // Other threads may still be running test bodies: leave without running
  // static destructors under them, but hand C streams their pending bytes.
  std::fflush(nullptr);
  std::_Exit(kExitFailure);
}

}  // namespace runner
