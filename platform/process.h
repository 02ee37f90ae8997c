// Starting a child program with piped standard streams and collecting what it
// writes. The only place that knows how processes are created.
#ifndef PLATFORM_PROCESS_H_
#define PLATFORM_PROCESS_H_

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"

namespace platform {

struct ProcessSpec {
  // Found through PATH when it holds no slash; an empty program fails to start.
  std::string program;
  // argv[1..]; argv[0] is the program text itself.
  std::vector<std::string> args;
  // Set (or replaced) on top of the inherited environment, in this order.
  std::vector<std::pair<std::string, std::string>> env_additions;
  // Written to the child's standard input before it is closed; absent means
  // standard input is closed at once.
  std::optional<std::string> stdin_bytes;
  // Names removed from the inherited environment before the additions are
  // set (compared as the OS compares names: without regard to case on
  // Windows). A name that is not set is no error.
  std::vector<std::string> env_removals = {};
  // False: the child starts from an empty environment, and only the
  // additions are set (the removals then have nothing to remove).
  bool inherit_environment = true;
  // The child's working directory; absent means the caller's.
  std::optional<std::string> working_directory = std::nullopt;
  // How long the child may run. When it is still running then, it is ended
  // together with every process it started that has not left its process
  // group (POSIX) or job (Windows), and the result says so. Absent: no
  // limit, and the child shares the caller's process group.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
};

struct ProcessResult {
  // The exit status, or -1 when a signal ended the process.
  int exit_code = 0;
  // True when the child was ended because its time limit ran out; what it
  // wrote until then is kept.
  bool timed_out = false;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Runs the program to its end with no time limit, reading both output streams
// to their ends concurrently with each other and with the wait. Returns false
// and fills *error when the program cannot be started (never exit status 127
// from a half-started child): EINVAL for text the child could not receive
// as given (a NUL, an empty name or one holding '=', and on Windows bytes
// that are not UTF-8). Safe to call from many threads at once.
[[nodiscard]] bool run_process(const ProcessSpec& spec, ProcessResult* result,
                               OsError* error);

}  // namespace platform

#endif  // PLATFORM_PROCESS_H_
