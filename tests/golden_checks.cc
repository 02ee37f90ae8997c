/*
 * Gives the golden cases their building blocks: paths, sandbox directories, tool runs and checks
 * on what came back. Steps follow one of two routes on failure. Some pack the operating system's
 * error into an Attempt, so that the case chooses the message and position when it unwraps the
 * value; the others take the position up front and fail the test themselves. A typical case makes
 * a home, adds .rivedo to it, runs the tool there and compares the output with a golden file.
 */
#include "tests/golden_checks.h"

#include <cstdint>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/temp_dir.h"
#include "tests/golden_files.h"

namespace golden {
namespace {

// A tool that starts and then exits non-zero still yields a success, with the status in the
// output; a failure here means the run itself did not work, for instance because the program is
// missing.
Attempt<ToolOutput> run(const ToolCommand& command) {
  ToolOutput output;
  platform::OsError error;
  if (!command.run(&output, &error)) {
    return Attempt<ToolOutput>::failure(os_error_diagnostic(error));
  }
  return Attempt<ToolOutput>::success(std::move(output));
}

}  // namespace

std::filesystem::path project_root() {
  // The build writes the root as UTF-8; on Windows a narrow path would read
  // it in the system's code page.
  return platform::path_from_utf8(GOLDEN_PROJECT_ROOT);
}

std::filesystem::path default_tool() {
  return default_tool_path(project_root());
}

std::filesystem::path golden_file(std::string_view base,
                                  std::string_view suffix) {
  // The suffix brings its own dot: "list_empty" and ".stdout" give list_empty.stdout.
  return golden_dir(project_root()) / (std::string(base) + std::string(suffix));
}

Attempt<SandboxHome> new_home() {
  SandboxHome home;
  platform::OsError error;
  if (!SandboxHome::create_directory_in(platform::system_temp_dir(), &home,
                                        &error)) {
    return Attempt<SandboxHome>::failure(os_error_diagnostic(error));
  }
  // The move hands the directory's ownership to the Attempt; otherwise the local home would remove
  // it on return.
  return Attempt<SandboxHome>::success(std::move(home));
}

std::filesystem::path create_rivedo(const SandboxHome& home,
                                    runner::SourcePosition position) {
  std::filesystem::path rivedo = home.path() / ".rivedo";
  platform::OsError error;
  if (!platform::create_directories(rivedo, &error)) {
    runner::expect_ok(os_error_diagnostic(error), kUnexpectedError, position);
  }
  return rivedo;
}

Attempt<std::filesystem::path> replace_file(const std::filesystem::path& file,
                                            std::string_view bytes) {
  platform::OsError error;
  if (!platform::write_file(file, bytes, &error)) {
    return Attempt<std::filesystem::path>::failure(os_error_diagnostic(error));
  }
  return Attempt<std::filesystem::path>::success(file);
}

std::string read_golden_text(const std::filesystem::path& file,
                             runner::SourcePosition position) {
  std::string text;
  std::string message;
  // The message already names the path and the error, so it is reported without a further heading.
  if (!read_golden_utf8(file, &text, &message)) runner::fail(message, position);
  return text;
}

std::string read_golden_file(const std::filesystem::path& file,
                             runner::SourcePosition position) {
  std::string bytes;
  std::string message;
  if (!read_golden_bytes(file, &bytes, &message)) {
    runner::fail(message, position);
  }
  return bytes;
}

std::int32_t parse_exit_code(std::string_view text,
                             runner::SourcePosition position) {
  std::int32_t value = 0;
  // The parse runs while the arguments are evaluated, so value is set before expect_ok looks at
  // the error.
  runner::expect_ok(exit_code_parse_error(text, &value), kUnexpectedError,
                    position);
  return value;
}

Attempt<ToolOutput> run_direct(const SandboxHome& home,
                               std::initializer_list<std::string_view> args) {
  // The real environment goes in because VESK_BINARY, when set, replaces the default tool.
  ToolCommand command =
      ToolCommand::direct(home.path(), default_tool(), platform::process_env());
  for (const std::string_view arg : args)
    command.arg(std::string(arg));
  return run(command);
}

Attempt<ToolOutput> run_shell(const SandboxHome& home,
                              std::string_view line_template) {
  // No environment is passed: the shell form runs the default tool whatever VESK_BINARY says.
  return run(ToolCommand::shell(home.path(), default_tool(), line_template));
}

void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view message_head,
                           runner::SourcePosition position) {
  const std::string text = stderr_text(output);
  if (text.find(marker) == std::string::npos) {
    runner::fail(std::string(message_head) + text, position);
  }
}

runner::CatalogueEntry catalogue_entry(const CaseSpan& span,
                                       runner::TestResult (*body)()) {
  runner::CatalogueEntry made;
  made.descriptor.name = std::string(span.name);
  made.descriptor.source_path = kSuiteSource;
  made.descriptor.start_line = span.line;
  made.descriptor.start_col = span.column;
  made.descriptor.end_line = span.line;
  // The end column is exclusive: golden_setup, 12 characters from column 4, ends at 16.
  made.descriptor.end_col =
      span.column + static_cast<std::uint32_t>(span.name.size());
  made.descriptor.kind = runner::TestKind::Integration;
  made.body.test = body;
  return made;
}

}  // namespace golden
