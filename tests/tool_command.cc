/*
 * Builds the commands with which the golden suite starts the tool and hands back what a run
 * captured. Both factories end in the private constructor, which fixes the environment, so the
 * direct and the shell form see the same variables apart from the tool text. Arguments added later
 * go straight to the wrapped command, which run() then executes.
 */
#include "tests/tool_command.h"

#include <utility>

#include "platform/path.h"
#include "tests/golden_text.h"

#include "text/utf8.h"

namespace golden {

std::filesystem::path default_tool_path(
    const std::filesystem::path& project_root) {
  return project_root / "target" / "debug" / ("vesk" GOLDEN_EXECUTABLE_SUFFIX);
}

std::string stderr_text(const ToolOutput& output) {
  return textkit::utf8_lossy(output.stderr_bytes);
}

ToolCommand::ToolCommand(const std::filesystem::path& home, std::string program,
                         const std::string& tool_text)
    : command_(std::move(program)) {
  // HOME is the Unix name and USERPROFILE the Windows one, so the home directory is redirected on
  // either platform.
  command_.inherit_all()
      .env("HOME", home)
      .env("USERPROFILE", home)
      .env("ZIV_HOME", home / ".ziv")
      .env("VESK", tool_text)
      .env("LIVE", tool_text + " live");
}

ToolCommand ToolCommand::direct(const std::filesystem::path& home,
                                const std::filesystem::path& default_tool,
                                const platform::EnvReader& env) {
  std::string program =
      env(kToolBinaryVariable).value_or(platform::path_to_utf8(default_tool));
  // Must come before the move in the next statement, which leaves program without a usable value.
  const std::string tool_text = slash_path_text(program);
  return ToolCommand(home, std::move(program), tool_text);
}

ToolCommand ToolCommand::shell(const std::filesystem::path& home,
                               const std::filesystem::path& default_tool,
                               std::string_view line_template) {
  const std::string tool_text = slash_path_text(default_tool);
  constexpr std::string_view kPlaceholder = "{P}";
  std::string line(line_template);
  // Only the first placeholder is replaced; a template without one goes to bash as it stands.
  if (const std::size_t at = line.find(kPlaceholder); at != std::string::npos) {
    line.replace(at, kPlaceholder.size(), shell_quote(tool_text));
  }
  ToolCommand command(home, "bash", tool_text);
  command.arg("-c").arg(std::move(line));
  return command;
}

ToolCommand& ToolCommand::arg(std::string argument) {
  command_.arg(std::move(argument));
  return *this;
}

bool ToolCommand::run(ToolOutput* output, platform::OsError* error) const {
  runner::golden::CommandResult result;
  // A failed start returns before *output is touched.
  if (!command_.try_run(&result, error)) return false;
  output->exit_code = result.exit_code;
  output->stdout_bytes = std::move(result.stdout_bytes);
  output->stderr_bytes = std::move(result.stderr_bytes);
  return true;
}

}  // namespace golden
