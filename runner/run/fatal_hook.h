// The last words of a process that dies while a test runs: the hook dumps the
// test's captured output and a failure report before the process aborts.
#ifndef RUNNER_RUN_FATAL_HOOK_H_
#define RUNNER_RUN_FATAL_HOOK_H_

#include <string>

#include "runner/test_types.h"

namespace runner {

// Installs the hook for one run when `capture` is on, and removes it when the
// scope ends. execute_run holds the only one.
class FatalHookScope {
 public:
  explicit FatalHookScope(bool capture);
  ~FatalHookScope();
  FatalHookScope(const FatalHookScope&) = delete;
  FatalHookScope& operator=(const FatalHookScope&) = delete;
  FatalHookScope(FatalHookScope&&) = delete;
  FatalHookScope& operator=(FatalHookScope&&) = delete;
};

// Names the test whose body runs on the calling thread, so that a failure
// without a position of its own names the test's declaration; restores the
// previous one when the scope ends.
class RunningTestScope {
 public:
  explicit RunningTestScope(const TestDescriptor& descriptor);
  ~RunningTestScope();
  RunningTestScope(const RunningTestScope&) = delete;
  RunningTestScope& operator=(const RunningTestScope&) = delete;
  RunningTestScope(RunningTestScope&&) = delete;
  RunningTestScope& operator=(RunningTestScope&&) = delete;

 private:
  const TestDescriptor* outer_;
};

// The readable type name of the exception being handled; "unknown" when
// there is none.
std::string current_exception_type();

}  // namespace runner

#endif  // RUNNER_RUN_FATAL_HOOK_H_
