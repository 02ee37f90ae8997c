// The golden suite: runs the tool under test in throw-away homes and checks
// its exit codes, standard output and standard error against the golden
// files and fixed markers. The runner selects, runs and reports the cases.
//
// The positions it reports (golden_positions.h) are part of its output, so
// each case name and check below stands at exactly its line and column;
// golden_positions_test.cc fails as soon as an edit moves one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/api/check.h"
#include "runner/entry/runner_main.h"
#include "tests/golden_checks.h"

namespace golden {
namespace {

using runner::check;
using runner::check_eq;
using runner::check_eq_bytes;

// clang-format off
// A case's throw-away home, made in three steps that can each fail with the
// generic message. `home` owns the directory from the first step on, so a
// failure after it removes the directory as it leaves.
SandboxHome make_sandbox() {
    SandboxHome home = new_home().expect_ok(kUnexpectedError,
                                            at(Check::SandboxDir));
    const std::filesystem::path rivedo = create_rivedo(
        home, at(Check::SandboxRivedo));
    // The settings file names the tool at its default path as forward-slash
    // text, whatever VESK_BINARY says: the tool's session hooks read its
    // location from here, and that must be the tool built from this tree.
    // It holds exactly
    //   {"env":{"VESK":"<tool>","LIVE":"<tool> live"},"hooks":{}}
    // with no line break after it. Nothing else goes into the home, so every
    // case meets a home in which the tool has never run (no .ziv yet). The
    // tool's path is JSON-escaped; an ordinary path comes through unchanged.
    const std::string tool = slash_path_text(default_tool());
    replace_file(rivedo / "settings.json", settings_json(tool)).expect_ok(
        kUnexpectedError, at(Check::SandboxSettings));
    return home;
}

// The exit code a case expects, from <case>.exitcode in the golden
// directory. A case reads it only after running the tool, so a missing or
// damaged golden file shows after the run it belongs to.
//
// Reading fails the case with "Failed to read {path}: {error}", also for
// text that is not UTF-8. What is read must then be one decimal number from
// -2147483648 to 2147483647: an optional sign, digits, and any Unicode white
// space around them. Anything else fails the case with the generic message
// and the parse error's kind: empty text, invalid digit, number too large or
// number too small.
//
// A byte-order mark is not white space, so a file that starts with one does
// not parse; Windows line endings do, since the carriage return is white
// space.
//
// Each failure points at the call below that failed; a read that failed
// is never parsed.
std::int32_t read_golden_exit_code(std::string_view base) {
    const std::filesystem::path path = golden_file(base, ".exitcode");
    const std::string raw = read_golden_text(path, at(Check::ExitCodeRead));
    const auto exit_code = parse_exit_code(raw, at(Check::ExitCodeParse));
    return exit_code;
}

// The standard output a case expects, byte for byte, from <case>.stdout.
std::string read_golden_stdout(std::string_view base) {
    const std::filesystem::path path = golden_file(base, ".stdout");
    std::string raw_bytes = read_golden_file(path, at(Check::StdoutRead));
    return raw_bytes;
}

// ---- The nine cases ---------------------------------------------------------
// Each case makes its own sandbox, runs the tool there and applies its checks
// in order; the first that fails ends the case, and the sandbox goes with it.

// `vesk list` in a home where the tool never ran: nothing is listed.
void
   golden_list_empty() {
    const SandboxHome home = make_sandbox();
    // The tool must start at all; if it cannot, the case fails with the
    // command and the error that kept it from starting.
    const ToolOutput output = run_direct(home, {"list"})
        .expect_ok("failed to run vesk.sh list", at(Check::ListEmptyRun));
    // An empty list is no error: the golden exit code says which status.
    check_eq(output.exit_code, read_golden_exit_code("list_empty"),
             "exit code mismatch for list_empty", at(Check::ListEmptyExit));
    // Standard output must match the golden file exactly. That file is read
    // only now, so a missing one shows only when the exit code was right. On
    // a mismatch both sides are printed as lists of byte values, so a stray
    // carriage return or byte-order mark is as visible as any other byte.
    check_eq_bytes(output.stdout_bytes, read_golden_stdout("list_empty"),
                   std::nullopt, at(Check::ListEmptyStdout));
    // The hint tells a user with only offline perches how to see them. It
    // goes to standard error, so that scripts reading the list never see it.
    check_stderr_contains(
        output, "No online listeners. Pass --all to include offline.",
        "list_empty stderr should contain the LIST-05 hint, got: ",
        at(Check::ListEmptyHint));
}

// An unknown command is a usage error that names the word it did not know.
void
   golden_unknown_cmd() {
    const SandboxHome home = make_sandbox();
    // The command word is the tool's first argument; "foobar" is no command
    // of the tool.
    const ToolOutput output = run_direct(home, {"foobar"})
        .expect_ok("failed to run vesk.sh foobar", at(Check::UnknownCmdRun));
    // The golden status is the tool's usage-error status.
    check_eq(output.exit_code, read_golden_exit_code("unknown_cmd"),
             "exit code mismatch for unknown_cmd", at(Check::UnknownCmdExit));
    // First the word itself, so the user sees what was not understood, then
    // the usage text. Each check quotes the whole standard error when it
    // fails, and the second runs only when the first passed: a tool that
    // names the word but shows no usage fails at the second.
    check_stderr_contains(output, "foobar",
        "unknown_cmd stderr should mention 'foobar', got: ",
        at(Check::UnknownCmdFoobar));
    // The usage text starts with "Usage:", as in the tool's --help; the
    // golden file of --help is not this suite's business.
    check_stderr_contains(output, "Usage:",
        "unknown_cmd stderr should contain 'Usage:', got: ",
        at(Check::UnknownCmdUsage));
}

// Stopping a perch that does not exist is no error: there is nothing to
// stop, and the tool says the perch is stopped.
void
   golden_stop_nonexistent() {
    const SandboxHome home = make_sandbox();
    // A well-formed id that names no perch. The home is empty, so there is
    // no loft either: the tool must not create one just to find the perch
    // missing.
    const ToolOutput output = run_direct(home, {"stop", "nosuchid"})
        .expect_ok("failed to run vesk.sh stop nosuchid",
                   at(Check::StopNonexistentRun));
    check_eq(output.exit_code, read_golden_exit_code("stop_nonexistent"),
             "exit code mismatch for stop_nonexistent",
             at(Check::StopNonexistentExit));
    // The marker a session hook waits for: STOPPED and the id, the same
    // whether a listener was running or not, so a hook never hangs on a
    // perch that is already gone.
    check_stderr_contains(output, "STOPPED:nosuchid",
        "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: ",
        at(Check::StopNonexistentMarker));
}

// The end-of-session hook in a home where nothing was ever set up: it finds
// no session perch and must end quietly.
void
   golden_cleanup_session_empty() {
    const SandboxHome home = make_sandbox();
    // The hook runs as the tool with the command word alone; without VESK_ID
    // there is no session perch to stop.
    const ToolOutput output = run_direct(home, {"cleanup-session"})
        .expect_ok("failed to run vesk.sh cleanup-session",
                   at(Check::CleanupSessionRun));
    check_eq(output.exit_code, read_golden_exit_code("cleanup_session_empty"),
             "exit code mismatch for cleanup_session_empty",
             at(Check::CleanupSessionExit));
}

// The start-of-session hook in an empty home: nothing waits and there is
// no session perch, yet it must succeed or every session starts in error.
void
   golden_session_resume_empty() {
    const SandboxHome home = make_sandbox();
    // Like the end-of-session hook: the command word alone, no VESK_ID, so
    // there is nothing to report.
    const ToolOutput output = run_direct(home, {"session-resume"})
        .expect_ok("failed to run vesk.sh session-resume",
                   at(Check::SessionResumeRun));
    check_eq(output.exit_code, read_golden_exit_code("session_resume_empty"),
             "exit code mismatch for session_resume_empty",
             at(Check::SessionResumeExit));
}

// `vesk setup ID` registers a perch: the tool creates its loft under
// $ZIV_HOME (the sandbox's .ziv), makes the perch directory and marks it
// ready, then says so on standard error. The case checks the status, the
// READY marker, and that the ready mark exists where other programs look
// for it. Setting up an id again is no error; this case sees only the first
// time.
void
   golden_setup() {
    const SandboxHome home = make_sandbox();
    // "testid" is a valid perch id, letters and digits only, so it is used
    // as a directory name unchanged. The tool creates .ziv itself; the
    // sandbox does not have one yet.
    const ToolOutput output = run_direct(home, {"setup", "testid"})
        .expect_ok("failed to run vesk.sh setup testid", at(Check::SetupRun));
    // The golden status of a first setup in a fresh home.
    check_eq(output.exit_code, read_golden_exit_code("setup"),
             "exit code mismatch for setup", at(Check::SetupExit));
    // READY and the id is what a waiting script looks for. It is a substring
    // test: READY:testid2 would pass too. Then the mark itself must exist:
    // a file, a directory, or a link whose target exists, under
    // .ziv/veskloft/testid.
    check_stderr_contains(output, "READY:testid",
        "setup stderr should contain 'READY:testid', got: ",
        at(Check::SetupMarker));
    std::error_code error;  // an error while looking counts as absent
    const bool ready = std::filesystem::exists(
        home.path() / ".ziv/veskloft/testid/ready", error);
    check(ready, "home.path().join(\".ziv/veskloft/testid/ready\").exists()",
          at(Check::SetupReadyPath));
}
void
   golden_deliver() {
    const SandboxHome home = make_sandbox();
    // Delivery needs a registered receiver, so the case first sets up recvr
    // in the same home; the runs share it. Only the start of this run is
    // checked: its status and output are the setup case's business, and a
    // failure here is reported as "setup recvr failed" with the error.
    (void)run_direct(home, {"setup", "recvr"})
        .expect_ok("setup recvr failed", at(Check::DeliverSetupRun));
    // The message arrives on standard input through a shell pipeline:
    //   echo 'hello world' | <tool> deliver recvr senderid
    // so the tool reads "hello world", a line feed and then end of input.
    // The pipeline names the tool at its default path, like the settings
    // file; only the direct runs follow VESK_BINARY.
    //
    // Nobody listens on recvr: delivery must still succeed, because a
    // message waits in its perch until a listener collects it. That is the
    // durable delivery the tool promises.
    //
    // The status of the run is the shell's, which is the tool's as the last
    // command of the pipeline; a failure to start bash is reported as
    // "deliver failed" with the error.
    const ToolOutput output =
        run_shell(home, "echo 'hello world' | {P} deliver recvr senderid")
        .expect_ok("deliver failed", at(Check::DeliverRun));
    // The golden status of a delivery that was stored.
    check_eq(output.exit_code, read_golden_exit_code("deliver"),
             "exit code mismatch for deliver", at(Check::DeliverExit));
    // SENT and the receiver's id confirm that the message is stored for it.
    // A failing check here leaves recvr set up; the sandbox goes anyway, and
    // the closing stop below does not run. Who sent the message and what it
    // said are checked by the tool's own tests, not by this suite.
    check_stderr_contains(output, "SENT:recvr",
        "deliver stderr should contain 'SENT:recvr', got: ",
        at(Check::DeliverMarker));
    // The closing stop tidies up after the receiver. It runs only when every
    // check above passed, and whatever happens, a failure to start included,
    // is ignored.
    (void)run_direct(home, {"stop", "recvr"});
}

// Delivery to an id that was never set up must fail and say so: a message
// with no perch to wait in would otherwise be lost without a word. The case
// feeds the message through the same kind of pipeline as the deliver case
// and checks the status and the NO_PERCH marker, nothing about a perch,
// since none may exist afterwards.
void
   golden_deliver_no_target() {
    const SandboxHome home = make_sandbox();
    // The pipeline
    //   echo 'msg' | <tool> deliver nosuchid fromid
    // runs in a home where no perch exists. The tool must refuse the message
    // and must not create the perch to keep it.
    //
    // The golden exit code is the tool's status for an operational failure;
    // the marker, NO_PERCH and the id, tells the sender which id was wrong.
    //
    // As in the deliver case, the pipeline names the tool at its default
    // path and the status is the tool's; a failure to start bash is
    // reported as "deliver_no_target failed" with the error.
    const ToolOutput output =
        run_shell(home, "echo 'msg' | {P} deliver nosuchid fromid")
        .expect_ok("deliver_no_target failed", at(Check::DeliverNoTargetRun));
    // The golden status of a refused delivery.
    check_eq(output.exit_code, read_golden_exit_code("deliver_no_target"),
             "exit code mismatch for deliver_no_target",
             at(Check::DeliverNoTargetExit));
    // The marker is searched as a plain substring of the whole standard
    // error, and a miss quotes that text whole, unescaped and untruncated,
    // so the message shows everything the tool said.
    check_stderr_contains(output, "NO_PERCH:nosuchid",
        "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: ",
        at(Check::DeliverNoTargetMarker));
}

// `vesk stop --all` with no perch at all: nothing to stop is no error, so a
// session hook can call it unconditionally.
void
   golden_stop_all() {
    const SandboxHome home = make_sandbox();
    // The flag takes the place of an id. With nothing registered the tool
    // prints no STOPPED marker, so only the status is checked; the marker
    // side of stop is the stop_nonexistent case.
    const ToolOutput output = run_direct(home, {"stop", "--all"})
        .expect_ok("failed to run vesk.sh stop --all", at(Check::StopAllRun));
    // The golden status of stopping nothing.
    check_eq(output.exit_code, read_golden_exit_code("stop_all"),
             "exit code mismatch for stop_all", at(Check::StopAllExit));
}
// clang-format on

// ---- Catalogue -------------------------------------------------------------

const std::array<runner::CatalogueEntry, 9>& catalogue() {
  static const std::array<runner::CatalogueEntry, 9> entries = {
      catalogue_entry(case_span("golden_cleanup_session_empty"),
                      test_body<golden_cleanup_session_empty>),
      catalogue_entry(case_span("golden_deliver"), test_body<golden_deliver>),
      catalogue_entry(case_span("golden_deliver_no_target"),
                      test_body<golden_deliver_no_target>),
      catalogue_entry(case_span("golden_list_empty"),
                      test_body<golden_list_empty>),
      catalogue_entry(case_span("golden_session_resume_empty"),
                      test_body<golden_session_resume_empty>),
      catalogue_entry(case_span("golden_setup"), test_body<golden_setup>),
      catalogue_entry(case_span("golden_stop_all"), test_body<golden_stop_all>),
      catalogue_entry(case_span("golden_stop_nonexistent"),
                      test_body<golden_stop_nonexistent>),
      catalogue_entry(case_span("golden_unknown_cmd"),
                      test_body<golden_unknown_cmd>),
  };
  return entries;
}

}  // namespace
}  // namespace golden

int main(int argc, char** argv) {
  return runner::runner_main(argc, argv, golden::catalogue());
}
