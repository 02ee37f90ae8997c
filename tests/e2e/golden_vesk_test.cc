// The golden suite driven from outside: golden_vesk_fake is the suite built
// against a fixture project tree whose tool is the fake tool with rules and
// whose golden files each test writes. Outputs are compared whole, with thread
// ids and durations matched as patterns.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

#include "text/replace.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = platform::path_from_utf8(GOLDEN_FAKE_ROOT);
constexpr std::string_view kSuite = GOLDEN_FAKE_SUITE;
constexpr std::string_view kFakeTool = FAKE_TOOL;
constexpr std::string_view kExe = GOLDEN_EXECUTABLE_SUFFIX;
// The suite's source as its reports name it (with the platform's separator).
constexpr std::string_view kSourcePath = GOLDEN_SOURCE_PATH;
// The variable that names the temporary directory: TMPDIR on Linux, TMP on
// Windows.
constexpr std::string_view kTempVariable = GOLDEN_TEMP_VARIABLE;
// The status of a tool that ran an illegal instruction: -1 on Linux (a
// signal), the exception code on Windows.
const std::string kCrashStatus = std::to_string(GOLDEN_CRASH_EXIT_CODE);

// The tool is the fake tool (tests/fixtures/fake_tool.cc) with these rules:
// it satisfies every case. Each run appends its name and arguments (and what
// deliver read) to $GOLDEN_FAKE_LOG; a test's own rules come between the
// head and the body and may end the run first.
constexpr std::string_view kToolHead =
    R"(-- append {$GOLDEN_FAKE_LOG} "{0} {*}\n"
)";
constexpr std::string_view kToolBody = R"(
list -- out "none\n" err "No online listeners. Pass --all to include offline.\n" exit 0
stop -- err "STOPPED:{2}\n" exit 0
setup -- mkdir "{$ZIV_HOME}/veskloft/{2}" touch "{$ZIV_HOME}/veskloft/{2}/ready" err "READY:{2}\n" exit 0
deliver -- exists "{$ZIV_HOME}/veskloft/{2}/ready" append {$GOLDEN_FAKE_LOG} "  input={input}\n" err "SENT:{2}\n" exit 0
deliver -- append {$GOLDEN_FAKE_LOG} "  input={input}\n" err "NO_PERCH:{2}\n" exit 3
cleanup-session -- exit 0
session-resume -- exit 0
-- err "unknown command: {1}\nUsage: vesk <command>\n" exit 2
)";

const std::pair<const char*, const char*> kGoodGolden[] = {
    {"cleanup_session_empty.exitcode", "0\n"},
    {"deliver.exitcode", "0\n"},
    {"deliver_no_target.exitcode", "3\n"},
    {"list_empty.exitcode", "0\n"},
    {"list_empty.stdout", "none\n"},
    {"session_resume_empty.exitcode", "0\n"},
    {"setup.exitcode", "0\n"},
    {"stop_all.exitcode", "0\n"},
    {"stop_nonexistent.exitcode", "0\n"},
    {"unknown_cmd.exitcode", "2\n"},
};

using e2e::Env;
using e2e::ProgramRun;
using platform::support::read_file;
using platform::support::write_file;

// A path below the fixture tree as the suite prints it: with the platform's
// separator.
std::string native_path(std::string_view below_root) {
  return platform::path_to_utf8(
      (kRoot / platform::path_from_utf8(below_root)).make_preferred());
}

// A golden file as the suite names it: the root and the relative text
// "tests/golden/vesk", its forward slashes kept, each joined with the
// platform's separator.
std::string golden_file_text(std::string_view name) {
  const std::string separator(1,
                              static_cast<char>(fs::path::preferred_separator));
  return platform::path_to_utf8(kRoot) + separator + "tests/golden/vesk" +
         separator + std::string(name);
}

// The same path as forward-slash text (VESK, LIVE, settings.json).
std::string slash_path(std::string_view below_root) {
  return textkit::replace_all(native_path(below_root), "\\", "/");
}

// What a case needs beyond the fake tool. Without it the case is skipped
// with the reason; wine has neither.
enum class Needs {
  Nothing,
  Bash,
  Symlinks
};

// Empty when this system has what `needs` asks for, else why not.
std::string missing(Needs needs) {
  if (needs == Needs::Bash) {
    // The shell-form cases run `bash -c`; on Windows that is Git for
    // Windows' bash.exe.
    static const bool has_bash = [] {
      platform::ProcessResult result;
      platform::OsError error;
      return platform::run_process({"bash", {"-c", "exit 0"}, {}, {}}, &result,
                                   &error) &&
             result.exit_code == 0;
    }();
    return has_bash ? ""
                    : "needs bash on PATH for the shell-form cases (on "
                      "Windows Git for Windows' bash.exe; wine has none)";
  }
  if (needs == Needs::Symlinks) {
    static const bool has_links = [] {
      const fs::path probe = kRoot.parent_path() / "golden_link_probe";
      std::error_code error;
      fs::remove(probe, error);
      fs::create_symlink("nowhere", probe, error);
      const bool made = !error && fs::is_symlink(probe, error);
      fs::remove(probe, error);
      return made;
    }();
    return has_links ? ""
                     : "this system cannot make symbolic links (wine has "
                       "none; Windows needs developer mode)";
  }
  return "";
}

#define SKIP_WITHOUT(needs)                                     \
  do {                                                          \
    if (const std::string why = missing(needs); !why.empty()) { \
      GTEST_SKIP() << why;                                      \
    }                                                           \
  } while (false)

// The whole output of a run of one test that fails with `message` raised at
// line:column `position` of the suite.
std::string one_failure(std::string_view test, std::string_view position,
                        std::string_view message) {
  const std::string name(test);
  return "\nrunning 1 test\ntest " + name +
         " ... FAILED\n\nfailures:\n\n---- " + name +
         " stdout ----\n\nthread '" + name + "' ({id}) panicked at " +
         std::string(kSourcePath) + ":" + std::string(position) + ":\n" +
         std::string(message) +
         "\nnote: run with `GOLDEN_BACKTRACE=1` environment variable to "
         "display a backtrace\n\n\nfailures:\n    " +
         name +
         "\n\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; "
         "8 filtered out; finished in {t}s\n\n";
}

std::string one_pass(std::string_view test) {
  return "\nrunning 1 test\ntest " + std::string(test) +
         " ... ok\n\ntest result: ok. 1 passed; 0 failed; 0 ignored; 0 "
         "measured; 8 filtered out; finished in {t}s\n\n";
}

// The JSON discovery event of one catalogue entry.
std::string discovered_event(std::string_view name, int line, int start_col,
                             int end_col) {
  const std::string at = std::to_string(line);
  return "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"" +
         std::string(name) +
         "\", \"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
         "\"" +
         textkit::replace_all(kSourcePath, "\\", "\\\\") +
         "\", \"start_line\": " + at +
         ", \"start_col\": " + std::to_string(start_col) +
         ", \"end_line\": " + at + ", \"end_col\": " + std::to_string(end_col) +
         " }\n";
}

// Fills the fixture tree afresh for each test: a tool that passes every
// case, its golden files, an empty temporary directory and an empty log.
class FakeProject : public testing::Test {
 protected:
  static fs::path tool_path() {
    return kRoot / "target" / "debug" / ("vesk" + std::string(kExe));
  }
  static fs::path golden_path(std::string_view name) {
    return kRoot / "tests/golden/vesk" / name;
  }
  static fs::path temp_dir() { return kRoot / "tmp"; }
  static fs::path log_path() { return kRoot / "tool.log"; }
  static fs::path script_path() { return kRoot / "tool.rules"; }

  void SetUp() override {
    fs::remove_all(kRoot);
    fs::create_directories(golden_path(""));
    fs::create_directories(temp_dir());
    for (const auto& [name, content] : kGoodGolden)
      write_file(golden_path(name), content);
    write_tool(tool_path(), "");
    write_file(log_path(), "");
  }

  // The good tool at `file`, with `rules` before its usual ones; every
  // copy of the tool shares the rules.
  static void write_tool(const fs::path& file, std::string_view rules) {
    fs::create_directories(file.parent_path());
    // Removed first: MinGW's copy_file refuses to overwrite even when told.
    fs::remove(file);
    fs::copy_file(platform::path_from_utf8(kFakeTool), file);
    write_file(script_path(), std::string(kToolHead) + std::string(rules) +
                                  std::string(kToolBody));
  }

  static std::string log() { return read_file(log_path()); }

  // Runs the suite one test at a time without colour, with `args` after the
  // options; scrubs its standard output and checks that no sandbox is left
  // behind.
  static ProgramRun run_suite(const std::vector<std::string>& args,
                              const Env& env = {}) {
    ProgramRun run = e2e::run_clean(
        kSuite, e2e::joined({"--test-threads", "1", "--color", "never"}, args),
        e2e::joined(
            {{std::string(kTempVariable), platform::path_to_utf8(temp_dir())},
             {"GOLDEN_FAKE_LOG", platform::path_to_utf8(log_path())},
             {"FAKE_TOOL_SCRIPT", platform::path_to_utf8(script_path())}},
            env),
        {"VESK_BINARY"});
    run.out = e2e::scrub(run.out);
    EXPECT_TRUE(fs::is_empty(temp_dir())) << "a sandbox was left behind";
    return run;
  }

  static ProgramRun run_one(std::string_view test, const Env& env = {}) {
    return run_suite({"--exact", std::string(test)}, env);
  }
};

// The catalogue's data as the JSON discovery events show it: names in
// order, the source path and the spans of every entry.
TEST_F(FakeProject, CatalogueEntriesCarryTheirSpans) {
  const ProgramRun run =
      run_suite({"--list", "--format", "json", "-Z", "unstable-options"},
                {{"GOLDEN_ALLOW_UNSTABLE", "1"}});
  const struct {
    const char* name;
    int line;
    int start_col;
    int end_col;
  } kEntries[] = {
      {"golden_cleanup_session_empty", 161, 4, 32},
      {"golden_deliver", 219, 4, 18},
      {"golden_deliver_no_target", 265, 4, 28},
      {"golden_list_empty", 88, 4, 21},
      {"golden_session_resume_empty", 176, 4, 31},
      {"golden_setup", 195, 4, 16},
      {"golden_stop_all", 296, 4, 19},
      {"golden_stop_nonexistent", 139, 4, 27},
      {"golden_unknown_cmd", 113, 4, 22},
  };
  std::string expected = "{ \"type\": \"suite\", \"event\": \"discovery\" }\n";
  for (const auto& e : kEntries) {
    expected += discovered_event(e.name, e.line, e.start_col, e.end_col);
  }
  expected +=
      "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 9, "
      "\"benchmarks\": 0, \"total\": 9, \"ignored\": 0 }\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST_F(FakeProject, WholeCataloguePassesInCatalogueOrder) {
  SKIP_WITHOUT(Needs::Bash);
  const ProgramRun run = run_suite({});
  EXPECT_EQ(run.out,
            "\nrunning 9 tests\n"
            "test golden_cleanup_session_empty ... ok\n"
            "test golden_deliver ... ok\n"
            "test golden_deliver_no_target ... ok\n"
            "test golden_list_empty ... ok\n"
            "test golden_session_resume_empty ... ok\n"
            "test golden_setup ... ok\n"
            "test golden_stop_all ... ok\n"
            "test golden_stop_nonexistent ... ok\n"
            "test golden_unknown_cmd ... ok\n"
            "\ntest result: ok. 9 passed; 0 failed; 0 ignored; 0 measured; 0 "
            "filtered out; finished in {t}s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Each case's invocations, in order; the deliver case ends with its stop.
  EXPECT_EQ(log(),
            "vesk cleanup-session\n"
            "vesk setup recvr\n"
            "vesk deliver recvr senderid\n"
            "  input=hello world\n"
            "vesk stop recvr\n"
            "vesk deliver nosuchid fromid\n"
            "  input=msg\n"
            "vesk list\n"
            "vesk session-resume\n"
            "vesk setup testid\n"
            "vesk stop --all\n"
            "vesk stop nosuchid\n"
            "vesk foobar\n");
}

// One case run alone against a tool or golden data with one fault.
struct FailureCase {
  const char* name;  // the test's name: letters, digits and underscores
  const char* test;
  // Rules the tool runs before its usual ones.
  const char* rules;
  // Golden files to replace; no content removes the file.
  std::vector<std::pair<const char*, std::optional<std::string>>> golden;
  Env env;
  bool remove_tool;
  const char* position;
  std::string message;
  Needs needs = Needs::Nothing;
};

// Printed by GoogleTest for a failing row.
[[maybe_unused]] void PrintTo(const FailureCase& row, std::ostream* out) {
  *out << row.name;
}

const std::vector<FailureCase>& failure_cases() {
  static const std::vector<FailureCase> cases = {
      {"ToolMissing",
       "golden_list_empty",
       "",
       {},
       {},
       true,
       "93:10",
       "failed to run vesk.sh list: os error 2 (os): No such file or "
       "directory"},
      {"ToolMissingAtThePreparatoryRun",
       "golden_deliver",
       "",
       {},
       {},
       true,
       "226:10",
       "setup recvr failed: os error 2 (os): No such file or directory"},
      {"NoBashOnPath",
       "golden_deliver_no_target",
       "",
       {},
       {{"PATH", "/nonexistent"}},
       false,
       "280:10",
       "deliver_no_target failed: os error 2 (os): No such file or "
       "directory"},
      {"NoTemporaryDirectory",
       "golden_stop_all",
       "",
       {},
       {{std::string(kTempVariable), "/nonexistent/tmp"}},
       false,
       "33:35",
       "an operation that was expected to succeed returned an error: os "
       "error 2 (os): No such file or directory"},
      {"EndedByACrash",
       "golden_stop_all",
       "stop --all -- trap\n",
       {},
       {},
       false,
       "304:5",
       "assertion `left == right` failed: exit code mismatch for stop_all\n"
       "  left: " +
           kCrashStatus + "\n right: 0"},
      {"ExitCodeDiffers",
       "golden_deliver",
       "",
       {{"deliver.exitcode", "7\n"}},
       {},
       false,
       "244:5",
       "assertion `left == right` failed: exit code mismatch for deliver\n"
       "  left: 0\n right: 7",
       Needs::Bash},
      {"ExitCodeFileMissing",
       "golden_setup",
       "",
       {{"setup.exitcode", std::nullopt}},
       {},
       false,
       "70:29",
       "Failed to read " + golden_file_text("setup.exitcode") +
           ": No such file or directory (os error 2)"},
      {"ExitCodeFileNotUtf8",
       "golden_session_resume_empty",
       "",
       {{"session_resume_empty.exitcode", "0\xFF"}},
       {},
       false,
       "70:29",
       "Failed to read " + golden_file_text("session_resume_empty.exitcode") +
           ": stream did not contain valid UTF-8"},
      {"ExitCodeNotANumber",
       "golden_cleanup_session_empty",
       "",
       {{"cleanup_session_empty.exitcode", "zero\n"}},
       {},
       false,
       "71:28",
       "an operation that was expected to succeed returned an error: parse "
       "error: invalid digit"},
      {"ExitCodeEmpty",
       "golden_stop_nonexistent",
       "",
       {{"stop_nonexistent.exitcode", " \r\n"}},
       {},
       false,
       "71:28",
       "an operation that was expected to succeed returned an error: parse "
       "error: empty text"},
      {"ExitCodeTooLarge",
       "golden_unknown_cmd",
       "",
       {{"unknown_cmd.exitcode", "2147483648"}},
       {},
       false,
       "71:28",
       "an operation that was expected to succeed returned an error: parse "
       "error: number too large"},
      {"StdoutFileMissing",
       "golden_list_empty",
       "",
       {{"list_empty.stdout", std::nullopt}},
       {},
       false,
       "78:29",
       "Failed to read " + golden_file_text("list_empty.stdout") +
           ": No such file or directory (os error 2)"},
      {"StdoutFileMissingButTheExitCodeIsWrongFirst",
       "golden_list_empty",
       "",
       {{"list_empty.stdout", std::nullopt}, {"list_empty.exitcode", "1"}},
       {},
       false,
       "95:5",
       "assertion `left == right` failed: exit code mismatch for list_empty\n"
       "  left: 0\n right: 1"},
      {"StdoutDiffersInATrailingLineBreak",
       "golden_list_empty",
       "",
       {{"list_empty.stdout", "none"}},
       {},
       false,
       "101:5",
       "assertion `left == right` failed\n"
       "  left: [110, 111, 110, 101, 10]\n right: [110, 111, 110, 101]"},
      {"ListHintMissing",
       "golden_list_empty",
       "list -- out \"none\\n\" err \"No online listeners.\\n\" exit 0\n",
       {},
       {},
       false,
       "105:5",
       "list_empty stderr should contain the LIST-05 hint, got: No online "
       "listeners.\n"},
      {"UnknownCommandSilent",
       "golden_unknown_cmd",
       "foobar -- exit 2\n",
       {},
       {},
       false,
       "126:5",
       "unknown_cmd stderr should mention 'foobar', got: "},
      {"UnknownCommandWithoutUsage",
       "golden_unknown_cmd",
       "foobar -- err \"no such command: foobar\\n\" exit 2\n",
       {},
       {},
       false,
       "131:5",
       "unknown_cmd stderr should contain 'Usage:', got: no such command: "
       "foobar\n"},
      {"StopMarkerMissingBadBytesQuotedLossily",
       "golden_stop_nonexistent",
       "stop -- err \"STOPPED:nosuch\\xFFid\" exit 0\n",
       {},
       {},
       false,
       "153:5",
       "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: "
       "STOPPED:nosuch\xEF\xBF\xBDid"},
      {"SetupMarkerMissing",
       "golden_setup",
       "setup -- err \"READY: testid\\n\" exit 0\n",
       {},
       {},
       false,
       "209:5",
       "setup stderr should contain 'READY:testid', got: READY: testid\n"},
      {"ReadyPathMissing",
       "golden_setup",
       "setup -- err \"READY:testid\\n\" exit 0\n",
       {},
       {},
       false,
       "215:5",
       "assertion failed: "
       "home.path().join(\".ziv/veskloft/testid/ready\").exists()"},
      {"ReadyPathADanglingLink",
       "golden_setup",
       "setup -- mkdir \"{$ZIV_HOME}/veskloft/testid\" "
       "symlink nowhere \"{$ZIV_HOME}/veskloft/testid/ready\" "
       "err \"READY:testid\\n\" exit 0\n",
       {},
       {},
       false,
       "215:5",
       "assertion failed: "
       "home.path().join(\".ziv/veskloft/testid/ready\").exists()",
       Needs::Symlinks},
      {"DeliverMarkerMissing",
       "golden_deliver",
       "deliver -- drain err \"queued\\n\" exit 0\n",
       {},
       {},
       false,
       "250:5",
       "deliver stderr should contain 'SENT:recvr', got: queued\n",
       Needs::Bash},
      {"NoTargetMarkerMissing",
       "golden_deliver_no_target",
       "deliver -- drain err \"NO_PERCH:other\\n\" exit 3\n",
       {},
       {},
       false,
       "288:5",
       "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: "
       "NO_PERCH:other\n",
       Needs::Bash},
  };
  return cases;
}

class EachFailure : public FakeProject,
                    public testing::WithParamInterface<FailureCase> {};

TEST_P(EachFailure, NamesWhatBrokeAndWhere) {
  const FailureCase& c = GetParam();
  SKIP_WITHOUT(c.needs);
  write_tool(tool_path(), c.rules);
  if (c.remove_tool) fs::remove(tool_path());
  for (const auto& [file, content] : c.golden) {
    if (content) {
      write_file(golden_path(file), *content);
    } else {
      fs::remove(golden_path(file));
    }
  }
  const ProgramRun run = run_one(c.test, c.env);
  EXPECT_EQ(run.out, one_failure(c.test, c.position, c.message));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 101);
}

INSTANTIATE_TEST_SUITE_P(FakeProject, EachFailure,
                         testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<FailureCase>& row) {
                           return std::string(row.param.name);
                         });

TEST_F(FakeProject, LooseButValidGoldenDataAndMarkersPass) {
  const struct {
    const char* name;
    const char* test;
    const char* rules;
    std::pair<const char*, std::string> golden;
  } kCases[] = {
      {"marker is a substring",
       "golden_setup",
       "setup -- mkdir \"{$ZIV_HOME}/veskloft/testid/ready\" "
       "err \"READY:testid2\\n\" exit 0\n",
       {"setup.exitcode", "0\n"}},
      {"a crash matches a golden crash status",
       "golden_stop_all",
       "stop --all -- trap\n",
       {"stop_all.exitcode", kCrashStatus}},
      {"golden code with blanks, sign and CRLF",
       "golden_unknown_cmd",
       "",
       {"unknown_cmd.exitcode", "\xC2\xA0 +2\r\n"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_tool(tool_path(), c.rules);
    write_file(golden_path(c.golden.first), c.golden.second);
    const ProgramRun run = run_one(c.test);
    EXPECT_EQ(run.out, one_pass(c.test));
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(FakeProject, DeliverStopsTheReceiverOnlyAfterItsChecksPassed) {
  SKIP_WITHOUT(Needs::Bash);
  const struct {
    const char* name;
    const char* rules;
    const char* deliver_exitcode;
    bool passes;
    const char* log;
  } kCases[] = {
      {"checks pass", "", "0\n", true,
       "vesk setup recvr\nvesk deliver recvr senderid\n  input=hello "
       "world\nvesk stop recvr\n"},
      {"closing stop fails to matter", "stop -- trap\n", "0\n", true,
       "vesk setup recvr\nvesk deliver recvr senderid\n  input=hello "
       "world\nvesk stop recvr\n"},
      {"exit code differs", "", "5\n", false,
       "vesk setup recvr\nvesk deliver recvr senderid\n  input=hello "
       "world\n"},
      {"marker missing", "deliver -- drain exit 0\n", "0\n", false,
       "vesk setup recvr\nvesk deliver recvr senderid\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_tool(tool_path(), c.rules);
    write_file(golden_path("deliver.exitcode"), c.deliver_exitcode);
    const ProgramRun run = run_one("golden_deliver");
    EXPECT_EQ(run.status, c.passes ? 0 : 101);
    EXPECT_EQ(log(), c.log);
  }
}

// `text` with each sandbox home under the test's temporary directory
// (".tmp" and six letters or digits) written as "{home}".
std::string with_homes_marked(std::string text, const fs::path& temp_dir) {
  const std::string prefix = platform::path_to_utf8(temp_dir / ".tmp");
  constexpr std::string_view kNameCharacters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    const std::string_view name =
        std::string_view(text).substr(at + prefix.size(), 6);
    if (name.size() == 6 &&
        name.find_first_not_of(kNameCharacters) == std::string_view::npos) {
      text.replace(at, prefix.size() + 6, "{home}");
    }
  }
  return text;
}

// VESK_BINARY replaces the tool of the direct runs, and names it in their
// VESK and LIVE; the shell run and settings.json keep the default tool.
// Every run gets the sandbox as its home.
TEST_F(FakeProject, VeskBinaryReachesTheDirectRunsOnly) {
  SKIP_WITHOUT(Needs::Bash);
  constexpr std::string_view kReport =
      "-- append {$GOLDEN_FAKE_LOG} \"  VESK={$VESK} LIVE={$LIVE}\\n\" "
      "append {$GOLDEN_FAKE_LOG} \"  settings=\" "
      "append-file {$GOLDEN_FAKE_LOG} \"{$HOME}/.rivedo/settings.json\" "
      "append {$GOLDEN_FAKE_LOG} \"\\n  HOME={$HOME} "
      "USERPROFILE={$USERPROFILE} ZIV_HOME={$ZIV_HOME}\\n\"\n";
  const std::string alternative_name = "alt/vesk_alt" + std::string(kExe);
  const fs::path alternative = kRoot / alternative_name;
  write_tool(tool_path(), kReport);
  write_tool(alternative, kReport);
  const ProgramRun run = run_one(
      "golden_deliver", {{"VESK_BINARY", native_path(alternative_name)}});
  EXPECT_EQ(run.out, one_pass("golden_deliver"));
  const std::string tool = slash_path("target/debug/vesk" + std::string(kExe));
  const std::string alt = slash_path(alternative_name);
  const std::string settings = R"(  settings={"env":{"VESK":")" + tool +
                               R"(","LIVE":")" + tool +
                               R"( live"},"hooks":{}})"
                               "\n";
  const std::string homes =
      "  HOME={home} USERPROFILE={home} ZIV_HOME=" +
      platform::path_to_utf8(fs::path("{home}") / ".ziv") + "\n";
  EXPECT_EQ(with_homes_marked(log(), temp_dir()),
            "vesk_alt setup recvr\n"
            "  VESK=" +
                alt + " LIVE=" + alt + " live\n" + settings + homes +
                "vesk deliver recvr senderid\n"
                "  VESK=" +
                tool + " LIVE=" + tool + " live\n" + settings + homes +
                "  input=hello world\n"
                "vesk_alt stop recvr\n"
                "  VESK=" +
                alt + " LIVE=" + alt + " live\n" + settings + homes);
}

}  // namespace
