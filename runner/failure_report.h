// The failure report a raised failure leaves behind, and the runner's own
// internal failures.
#ifndef RUNNER_FAILURE_REPORT_H_
#define RUNNER_FAILURE_REPORT_H_

#include <cstddef>
#if !defined(__clang__)
#include <source_location>
#endif
#include <string>
#include <string_view>

#include "runner/test_types.h"

namespace runner {

// A position in a source file: the file as text, line and column from 1.
struct SourcePosition {
  std::string_view file;
  std::size_t line = 0;
  std::size_t column = 0;

  // The caller's position. clang 14 cannot compile std::source_location with
  // this standard library, and g++ 12 has no __builtin_COLUMN: each compiler
  // gets the form it has.
#if defined(__clang__)
  static constexpr SourcePosition current(
      const char* file = __builtin_FILE(), int line = __builtin_LINE(),
      int column = __builtin_COLUMN()) noexcept {
    return {file, static_cast<std::size_t>(line),
            static_cast<std::size_t>(column)};
  }
#else
  static constexpr SourcePosition current(
      std::source_location location =
          std::source_location::current()) noexcept {
    return {location.file_name(), location.line(), location.column()};
  }
#endif
};

// The caller's position with the file named from the source root ("runner/"),
// for the runner's own internal failures.
SourcePosition runner_position(
    SourcePosition position = SourcePosition::current());

// The one rule by which reports name a source file: relative to the project
// root `source_root` when the file lies under it (a relative `file` is read
// from `compile_dir`, the directory the compiler ran in), else as the
// compiler named it; with no root, as the compiler named it.
std::string project_path(std::string_view file, std::string_view source_root,
                         std::string_view compile_dir);

// While it lives, failure reports raised on the calling thread name their
// file by project_path with this root and directory, as the test's own
// position is named. Registered tests run their bodies inside one; the views
// must outlive it.
class ProjectRootScope {
 public:
  ProjectRootScope(std::string_view source_root, std::string_view compile_dir);
  ~ProjectRootScope();
  ProjectRootScope(const ProjectRootScope&) = delete;
  ProjectRootScope& operator=(const ProjectRootScope&) = delete;
  ProjectRootScope(ProjectRootScope&&) = delete;
  ProjectRootScope& operator=(ProjectRootScope&&) = delete;

 private:
  std::string_view outer_root_;
  std::string_view outer_dir_;
};

// Where a test is declared: the position a failure report names when a body
// fails without one.
SourcePosition declaration_position(const TestDescriptor& descriptor);

// The name reports use for the calling thread: its test's name on a test
// thread, "main" on the runner's main thread, "<unnamed>" otherwise.
std::string current_thread_name();
// Sets the name above for the calling thread (not the OS-level name).
void set_current_thread_name(std::string name);
// Names a test's thread after its test, for reports and for the OS. The
// reports refer to `name`, which must outlive the thread.
void name_test_thread(const std::string& name);

// "\nthread '{thread}' ({id}) panicked at {file}:{line}:{column}:\n{message}\n"
// followed, for the first failure of the process only, by the backtrace note
// (or a stack trace when GOLDEN_BACKTRACE asks for one). Calling it counts as
// a failure of the process.
std::string failure_report(std::string_view message, SourcePosition position);

// Writes the failure report from the calling thread to standard error and
// ends the process with status 101. For broken invariants and malformed
// runner variables.
[[noreturn]] void internal_failure(std::string_view message,
                                   SourcePosition position);

}  // namespace runner

#endif  // RUNNER_FAILURE_REPORT_H_
