// The golden suite: runs the tool under test in throw-away homes and checks
// its exit codes, standard output and standard error against the golden
// files and fixed markers. The runner selects, runs and reports the cases.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "runner/console/check.h"
#include "runner/entry/runner_main.h"
#include "runner/test_types.h"
#include "tests/golden_files.h"
#include "tests/golden_text.h"
#include "tests/sandbox_home.h"
#include "tests/tool_command.h"

namespace golden {
namespace {

// The source path the catalogue and every check position name.
constexpr std::string_view kSourcePath = "tests/golden_vesk.cc";

runner::SourcePosition at(std::size_t line, std::size_t column) {
  return {kSourcePath, line, column};
}

std::filesystem::path project_root() {
  return GOLDEN_PROJECT_ROOT;
}

std::filesystem::path default_tool() {
  return default_tool_path(project_root());
}

// ---- Shared operations -----------------------------------------------------

SandboxHome make_sandbox() {
  SandboxHome home;
  if (const auto failure = SandboxHome::create(default_tool(), &home)) {
    runner::SourcePosition position = at(33, 35);
    if (failure->step == SandboxStep::CreateRivedo) position = at(35, 42);
    if (failure->step == SandboxStep::WriteSettings) position = at(46, 65);
    runner::expect_ok(os_error_diagnostic(failure->error), kUnexpectedError,
                      position);
  }
  return home;
}

std::filesystem::path golden_file(std::string_view base,
                                  std::string_view suffix) {
  return golden_dir(project_root()) / (std::string(base) + std::string(suffix));
}

std::int32_t read_golden_exit_code(std::string_view base) {
  const GoldenExitCode golden =
      read_exit_code_file(golden_file(base, ".exitcode"));
  if (golden.read_error) runner::fail(*golden.read_error, at(70, 29));
  runner::expect_ok(golden.parse_error, kUnexpectedError, at(71, 28));
  return golden.value;
}

std::string read_golden_stdout(std::string_view base) {
  std::string bytes;
  std::string message;
  if (!read_golden_bytes(golden_file(base, ".stdout"), &bytes, &message)) {
    runner::fail(message, at(78, 29));
  }
  return bytes;
}

// Runs `command` (dropped by the caller right after) and fails with
// "{start_message}: {error}" when the tool cannot be started.
ToolOutput run_tool(const ToolCommand& command, std::string_view start_message,
                    runner::SourcePosition position) {
  ToolOutput output;
  platform::OsError error;
  if (!command.run(&output, &error)) {
    runner::expect_ok(os_error_diagnostic(error), start_message, position);
  }
  return output;
}

ToolOutput run_direct(const SandboxHome& home,
                      const std::vector<std::string>& args,
                      std::string_view start_message,
                      runner::SourcePosition position) {
  ToolCommand command =
      ToolCommand::direct(home.path(), default_tool(), platform::process_env());
  for (const std::string& arg : args)
    command.arg(arg);
  return run_tool(command, start_message, position);
}

ToolOutput run_shell(const SandboxHome& home, std::string_view line_template,
                     std::string_view start_message,
                     runner::SourcePosition position) {
  return run_tool(
      ToolCommand::shell(home.path(), default_tool(), line_template),
      start_message, position);
}

void check_exit_code(const ToolOutput& output, std::string_view base,
                     runner::SourcePosition position) {
  const std::int32_t expected = read_golden_exit_code(base);
  runner::check_eq(output.exit_code, expected,
                   "exit code mismatch for " + std::string(base), position);
}

// Fails with `message_head` followed by the whole standard error when it
// does not contain `marker`.
void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view message_head,
                           runner::SourcePosition position) {
  const std::string text = stderr_text(output);
  if (text.find(marker) == std::string::npos) {
    runner::fail(std::string(message_head) + text, position);
  }
}

// ---- The nine cases --------------------------------------------------------

void list_empty() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_direct(home, {"list"}, "failed to run vesk.sh list", at(93, 10));
  check_exit_code(output, "list_empty", at(95, 5));
  runner::check_eq_bytes(output.stdout_bytes, read_golden_stdout("list_empty"),
                         std::nullopt, at(101, 5));
  check_stderr_contains(
      output, "No online listeners. Pass --all to include offline.",
      "list_empty stderr should contain the LIST-05 hint, got: ", at(105, 5));
}

void unknown_cmd() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_direct(home, {"foobar"}, "failed to run vesk.sh foobar", at(118, 10));
  check_exit_code(output, "unknown_cmd", at(120, 5));
  check_stderr_contains(
      output, "foobar",
      "unknown_cmd stderr should mention 'foobar', got: ", at(126, 5));
  check_stderr_contains(
      output, "Usage:", "unknown_cmd stderr should contain 'Usage:', got: ",
      at(131, 5));
}

void stop_nonexistent() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_direct(home, {"stop", "nosuchid"},
                 "failed to run vesk.sh stop nosuchid", at(145, 10));
  check_exit_code(output, "stop_nonexistent", at(147, 5));
  check_stderr_contains(
      output, "STOPPED:nosuchid",
      "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: ",
      at(153, 5));
}

void cleanup_session_empty() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_direct(home, {"cleanup-session"},
                 "failed to run vesk.sh cleanup-session", at(166, 10));
  check_exit_code(output, "cleanup_session_empty", at(168, 5));
}

void session_resume_empty() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_direct(home, {"session-resume"},
                 "failed to run vesk.sh session-resume", at(181, 10));
  check_exit_code(output, "session_resume_empty", at(183, 5));
}

void setup() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_direct(home, {"setup", "testid"},
                 "failed to run vesk.sh setup testid", at(201, 10));
  check_exit_code(output, "setup", at(203, 5));
  check_stderr_contains(
      output, "READY:testid",
      "setup stderr should contain 'READY:testid', got: ", at(209, 5));
  // exists(): the file system can report on the path, following links.
  std::error_code ec;
  const bool ready =
      std::filesystem::exists(home.path() / ".ziv/veskloft/testid/ready", ec);
  runner::check(ready,
                "home.path().join(\".ziv/veskloft/testid/ready\").exists()",
                at(215, 5));
}

void deliver() {
  const SandboxHome home = make_sandbox();
  // Only prepares the home; nothing about this run is examined.
  (void)run_direct(home, {"setup", "recvr"}, "setup recvr failed", at(226, 10));
  const ToolOutput output =
      run_shell(home, "echo 'hello world' | {P} deliver recvr senderid",
                "deliver failed", at(242, 10));
  check_exit_code(output, "deliver", at(244, 5));
  check_stderr_contains(
      output, "SENT:recvr",
      "deliver stderr should contain 'SENT:recvr', got: ", at(250, 5));
  // The closing stop: whatever happens, start failure included, is ignored.
  ToolOutput ignored_output;
  platform::OsError ignored_error;
  (void)ToolCommand::direct(home.path(), default_tool(),
                            platform::process_env())
      .arg("stop")
      .arg("recvr")
      .run(&ignored_output, &ignored_error);
}

void deliver_no_target() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output =
      run_shell(home, "echo 'msg' | {P} deliver nosuchid fromid",
                "deliver_no_target failed", at(280, 10));
  check_exit_code(output, "deliver_no_target", at(282, 5));
  check_stderr_contains(
      output, "NO_PERCH:nosuchid",
      "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: ",
      at(288, 5));
}

void stop_all() {
  const SandboxHome home = make_sandbox();
  const ToolOutput output = run_direct(
      home, {"stop", "--all"}, "failed to run vesk.sh stop --all", at(302, 10));
  check_exit_code(output, "stop_all", at(304, 5));
}

// ---- Catalogue -------------------------------------------------------------

// Runs a case and turns its termination value into the runner's form: a case
// that returns nothing succeeds whenever it returns.
template <auto Case>
runner::TestResult test_body() {
  if constexpr (std::is_void_v<decltype(Case())>) {
    Case();
    return std::nullopt;
  } else {
    return termination_failure(Case());
  }
}

runner::CatalogueEntry entry(std::string name, std::size_t line,
                             std::size_t column, runner::TestResult (*body)()) {
  runner::CatalogueEntry made;
  made.descriptor.end_col = column + name.size();
  made.descriptor.name = std::move(name);
  made.descriptor.source_path = std::string(kSourcePath);
  made.descriptor.start_line = line;
  made.descriptor.start_col = column;
  made.descriptor.end_line = line;
  made.descriptor.kind = runner::TestKind::Integration;
  made.body.test = body;
  return made;
}

const std::array<runner::CatalogueEntry, 9>& catalogue() {
  static const std::array<runner::CatalogueEntry, 9> entries = {
      entry("golden_cleanup_session_empty", 161, 4,
            test_body<cleanup_session_empty>),
      entry("golden_deliver", 219, 4, test_body<deliver>),
      entry("golden_deliver_no_target", 265, 4, test_body<deliver_no_target>),
      entry("golden_list_empty", 88, 4, test_body<list_empty>),
      entry("golden_session_resume_empty", 176, 4,
            test_body<session_resume_empty>),
      entry("golden_setup", 195, 4, test_body<setup>),
      entry("golden_stop_all", 296, 4, test_body<stop_all>),
      entry("golden_stop_nonexistent", 139, 4, test_body<stop_nonexistent>),
      entry("golden_unknown_cmd", 113, 4, test_body<unknown_cmd>),
  };
  return entries;
}

}  // namespace
}  // namespace golden

int main(int argc, char** argv) {
  return runner::runner_main(argc, argv, golden::catalogue());
}
