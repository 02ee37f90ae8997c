// Running a program the way a golden test needs it: given arguments,
// standard input and an exact environment, an optional time limit, and the
// exit status and both output streams captured.
//
//   const runner::golden::Sandbox home;
//   const runner::golden::CommandResult result =
//       runner::golden::Command(TOOL_PATH)
//           .args({"init", "--name", "demo"})
//           .env("HOME", home.path())
//           .inherit("PATH")
//           .stdin_text("yes\n")
//           .time_limit(std::chrono::seconds(10))
//           .run();
//   check_eq(result.exit_code, 0);
//
// The child's environment holds only what env() gives and inherit() copies
// from the test's own environment (inherit_all() takes all of it), so a
// developer's settings never change a result. A program without a directory
// part is looked up in the PATH of the test process. A child still running at
// its time limit is ended with every process it started (those that did not
// leave its process group or job) and the result says so.
#ifndef RUNNER_GOLDEN_COMMAND_H_
#define RUNNER_GOLDEN_COMMAND_H_

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/process.h"
#include "runner/failure_report.h"

namespace runner::golden {

struct CommandResult {
  // The exit status; -1 when a signal ended the program (POSIX).
  int exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
  // The program was ended because its time limit ran out.
  bool timed_out = false;
};

class Command {
 public:
  explicit Command(std::string program);
  explicit Command(const char* program);
  explicit Command(const std::filesystem::path& program);

  Command& arg(std::string argument);
  Command& args(std::initializer_list<std::string_view> arguments);
  // Sets a variable of the child's environment (a later call for the same
  // name wins).
  Command& env(std::string name, std::string value);
  Command& env(std::string name, const char* value);
  Command& env(std::string name, const std::filesystem::path& value);
  // Copies the variable from the test's environment when it is set there.
  Command& inherit(std::string name);
  // Starts from the test's whole environment instead of an empty one.
  Command& inherit_all();
  // Written to standard input, which is then closed; without it standard
  // input is closed at once.
  Command& stdin_text(std::string bytes);
  Command& working_directory(const std::filesystem::path& directory);
  Command& time_limit(std::chrono::milliseconds limit);

  // Runs the program to its end. A program that cannot be started fails the
  // test with the reason.
  CommandResult run(SourcePosition position = SourcePosition::current()) const;
  // The same without failing: returns false with *error when the program
  // cannot be started.
  [[nodiscard]] bool try_run(CommandResult* result,
                             platform::OsError* error) const;

  // What run() starts, the inherited variables already looked up.
  platform::ProcessSpec spec() const;

 private:
  platform::ProcessSpec spec_;
  std::vector<std::string> inherited_;
};

}  // namespace runner::golden

#endif  // RUNNER_GOLDEN_COMMAND_H_
