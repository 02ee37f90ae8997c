// How the golden suite starts the tool under test: the default tool path, a
// prepared invocation in its direct and shell forms, and the captured result.
#ifndef TESTS_TOOL_COMMAND_H_
#define TESTS_TOOL_COMMAND_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/process.h"
#include "runner/golden/command.h"

namespace golden {

// The variable that names another tool binary for the direct form.
inline constexpr std::string_view kToolBinaryVariable = "VESK_BINARY";

// <project_root>/target/debug/vesk plus the platform's executable suffix.
std::filesystem::path default_tool_path(
    const std::filesystem::path& project_root);

// The captured result of one run.
struct ToolOutput {
  // The exit status; -1 when the process reported none (ended by a signal).
  std::int32_t exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Standard error as UTF-8, each invalid sequence replaced by U+FFFD.
std::string stderr_text(const ToolOutput& output);

// One prepared invocation: program, arguments and environment additions on
// top of the suite's own environment (a runner::golden::Command).
class ToolCommand {
 public:
  // The tool itself, run in `home`: the program is the value of VESK_BINARY
  // (read from `env` now) when set, else `default_tool`.
  static ToolCommand direct(const std::filesystem::path& home,
                            const std::filesystem::path& default_tool,
                            const platform::EnvReader& env);
  // `bash -c` with `line_template`, whose "{P}" is replaced by
  // `default_tool` as slash text quoted for the shell.
  static ToolCommand shell(const std::filesystem::path& home,
                           const std::filesystem::path& default_tool,
                           std::string_view line_template);

  // Appends one argument.
  ToolCommand& arg(std::string argument);

  // Runs the program to its end with standard input closed at once. Returns
  // false and fills *error when it cannot be started.
  [[nodiscard]] bool run(ToolOutput* output, platform::OsError* error) const;

  platform::ProcessSpec spec() const { return command_.spec(); }

 private:
  ToolCommand(const std::filesystem::path& home, std::string program,
              const std::string& tool_text);

  runner::golden::Command command_;
};

}  // namespace golden

#endif  // TESTS_TOOL_COMMAND_H_
