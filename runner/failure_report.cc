#include "runner/failure_report.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The project of the test running on this thread (ProjectRootScope).
thread_local std::string_view t_source_root;
thread_local std::string_view t_compile_dir;

// Only the first failure of the process carries the backtrace note.
std::atomic<bool> g_first_failure_seen{false};

bool backtrace_requested(const platform::EnvReader& env) {
  const std::optional<std::string> value = env(kBacktraceVariable);
  return value.has_value() && *value != "0";
}

}  // namespace

SourcePosition runner_position(SourcePosition position) {
  const std::size_t root = position.file.rfind("/runner/");
  if (root != std::string_view::npos) position.file.remove_prefix(root + 1);
  return position;
}

std::string project_path(std::string_view file, std::string_view source_root,
                         std::string_view compile_dir) {
  namespace fs = std::filesystem;
  if (source_root.empty()) return std::string(file);
  fs::path path(file);
  if (path.is_relative()) path = fs::path(compile_dir) / path;
  const fs::path relative = path.lexically_normal().lexically_relative(
      fs::path(source_root).lexically_normal());
  if (relative.empty() || *relative.begin() == "..") {
    return std::string(file);
  }
  return relative.string();
}

ProjectRootScope::ProjectRootScope(std::string_view source_root,
                                   std::string_view compile_dir)
    : outer_root_(std::exchange(t_source_root, source_root)),
      outer_dir_(std::exchange(t_compile_dir, compile_dir)) {}

ProjectRootScope::~ProjectRootScope() {
  t_source_root = outer_root_;
  t_compile_dir = outer_dir_;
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
  report += t_source_root.empty()
                ? std::string(position.file)
                : project_path(position.file, t_source_root, t_compile_dir);
  report += ':';
  report += std::to_string(position.line);
  report += ':';
  report += std::to_string(position.column);
  report += ":\n";
  report += message;
  report += '\n';
  const bool first = !g_first_failure_seen.exchange(true);
  if (backtrace_requested(platform::process_env())) {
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
