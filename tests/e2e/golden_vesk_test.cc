// The golden suite driven from outside: golden_vesk_fake is the suite built
// against a fixture project tree whose tool is a shell script and whose
// golden files each test writes. Outputs are compared whole, with thread ids
// and durations matched as patterns.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

#include "text/replace.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = GOLDEN_FAKE_ROOT;
constexpr std::string_view kSuite = GOLDEN_FAKE_SUITE;

// A tool that satisfies every case. Each run appends its name and arguments
// (and what deliver read) to $GOLDEN_FAKE_LOG; a test's prelude runs first
// and may take over.
constexpr std::string_view kToolHead = R"(#!/bin/sh
printf '%s %s\n' "${0##*/}" "$*" >> "$GOLDEN_FAKE_LOG"
)";
constexpr std::string_view kToolBody = R"(
case "$1" in
  list)
    echo none
    echo 'No online listeners. Pass --all to include offline.' >&2 ;;
  stop) echo "STOPPED:$2" >&2 ;;
  setup)
    mkdir -p "$ZIV_HOME/veskloft/$2" && : > "$ZIV_HOME/veskloft/$2/ready"
    echo "READY:$2" >&2 ;;
  deliver)
    read -r line
    printf '  input=%s\n' "$line" >> "$GOLDEN_FAKE_LOG"
    if [ -e "$ZIV_HOME/veskloft/$2/ready" ]; then
      echo "SENT:$2" >&2
    else
      echo "NO_PERCH:$2" >&2
      exit 3
    fi ;;
  cleanup-session|session-resume) ;;
  *)
    echo "unknown command: $1" >&2
    echo 'Usage: vesk <command>' >&2
    exit 2 ;;
esac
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
using test_support::read_file;
using test_support::write_file;

// "{root}" stands for the fixture tree in expected texts.
std::string with_root(std::string_view text) {
  return textkit::replace_all(text, "{root}", kRoot.native());
}

// The whole output of a run of one test that fails with `message` raised at
// line:column `position` of the suite.
std::string one_failure(std::string_view test, std::string_view position,
                        std::string_view message) {
  const std::string name(test);
  return "\nrunning 1 test\ntest " + name +
         " ... FAILED\n\nfailures:\n\n---- " + name +
         " stdout ----\n\nthread '" + name +
         "' ({id}) panicked at tests/golden_vesk.cc:" + std::string(position) +
         ":\n" + std::string(message) +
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
         "\"tests/golden_vesk.cc\", \"start_line\": " +
         at + ", \"start_col\": " + std::to_string(start_col) +
         ", \"end_line\": " + at + ", \"end_col\": " + std::to_string(end_col) +
         " }\n";
}

// Fills the fixture tree afresh for each test: a tool that passes every
// case, its golden files, an empty temporary directory and an empty log.
class FakeProject : public testing::Test {
 protected:
  static fs::path tool_path() { return kRoot / "target/debug/vesk"; }
  static fs::path golden_path(std::string_view name) {
    return kRoot / "tests/golden/vesk" / name;
  }
  static fs::path temp_dir() { return kRoot / "tmp"; }
  static fs::path log_path() { return kRoot / "tool.log"; }

  void SetUp() override {
    fs::remove_all(kRoot);
    fs::create_directories(golden_path(""));
    fs::create_directories(temp_dir());
    for (const auto& [name, content] : kGoodGolden)
      write_file(golden_path(name), content);
    write_tool(tool_path(), "");
    write_file(log_path(), "");
  }

  // The good tool at `file`, running `prelude` first.
  static void write_tool(const fs::path& file, std::string_view prelude) {
    fs::create_directories(file.parent_path());
    write_file(file, std::string(kToolHead) + std::string(prelude) +
                         std::string(kToolBody));
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
  }

  static std::string log() { return read_file(log_path()); }

  // Runs the suite one test at a time without colour, with `args` after the
  // options; scrubs its standard output and checks that no sandbox is left
  // behind.
  static ProgramRun run_suite(const std::vector<std::string>& args,
                              const Env& env = {}) {
    ProgramRun run = e2e::run_clean(
        kSuite, e2e::joined({"--test-threads", "1", "--color", "never"}, args),
        e2e::joined({{"TMPDIR", temp_dir().native()},
                     {"GOLDEN_FAKE_LOG", log_path().native()}},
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

TEST_F(FakeProject, EachFailureNamesWhatBrokeAndWhere) {
  const struct {
    const char* name;
    const char* test;
    // Shell lines the tool runs before its usual behaviour.
    const char* prelude;
    // Golden files to replace; no content removes the file.
    std::vector<std::pair<const char*, std::optional<std::string>>> golden;
    Env env;
    bool remove_tool;
    const char* position;
    std::string message;
  } kCases[] = {
      {"tool missing",
       "golden_list_empty",
       "",
       {},
       {},
       true,
       "93:10",
       "failed to run vesk.sh list: os error 2 (os): No such file or "
       "directory"},
      {"tool missing at the preparatory run",
       "golden_deliver",
       "",
       {},
       {},
       true,
       "226:10",
       "setup recvr failed: os error 2 (os): No such file or directory"},
      {"no bash on PATH",
       "golden_deliver_no_target",
       "",
       {},
       {{"PATH", "/nonexistent"}},
       false,
       "280:10",
       "deliver_no_target failed: os error 2 (os): No such file or "
       "directory"},
      {"no temporary directory",
       "golden_stop_all",
       "",
       {},
       {{"TMPDIR", "/nonexistent/tmp"}},
       false,
       "33:35",
       "an operation that was expected to succeed returned an error: os "
       "error 2 (os): No such file or directory"},
      {"ended by a signal",
       "golden_stop_all",
       "[ \"$1 $2\" = 'stop --all' ] && kill -KILL $$\n",
       {},
       {},
       false,
       "304:5",
       "assertion `left == right` failed: exit code mismatch for stop_all\n"
       "  left: -1\n right: 0"},
      {"exit code differs",
       "golden_deliver",
       "",
       {{"deliver.exitcode", "7\n"}},
       {},
       false,
       "244:5",
       "assertion `left == right` failed: exit code mismatch for deliver\n"
       "  left: 0\n right: 7"},
      {"exit-code file missing",
       "golden_setup",
       "",
       {{"setup.exitcode", std::nullopt}},
       {},
       false,
       "70:29",
       "Failed to read {root}/tests/golden/vesk/setup.exitcode: No such file "
       "or directory (os error 2)"},
      {"exit-code file not UTF-8",
       "golden_session_resume_empty",
       "",
       {{"session_resume_empty.exitcode", "0\xFF"}},
       {},
       false,
       "70:29",
       "Failed to read {root}/tests/golden/vesk/session_resume_empty.exitcode:"
       " stream did not contain valid UTF-8"},
      {"exit code not a number",
       "golden_cleanup_session_empty",
       "",
       {{"cleanup_session_empty.exitcode", "zero\n"}},
       {},
       false,
       "71:28",
       "an operation that was expected to succeed returned an error: parse "
       "error: invalid digit"},
      {"exit code empty",
       "golden_stop_nonexistent",
       "",
       {{"stop_nonexistent.exitcode", " \r\n"}},
       {},
       false,
       "71:28",
       "an operation that was expected to succeed returned an error: parse "
       "error: empty text"},
      {"exit code too large",
       "golden_unknown_cmd",
       "",
       {{"unknown_cmd.exitcode", "2147483648"}},
       {},
       false,
       "71:28",
       "an operation that was expected to succeed returned an error: parse "
       "error: number too large"},
      {"stdout file missing",
       "golden_list_empty",
       "",
       {{"list_empty.stdout", std::nullopt}},
       {},
       false,
       "78:29",
       "Failed to read {root}/tests/golden/vesk/list_empty.stdout: No such "
       "file or directory (os error 2)"},
      {"stdout file missing but the exit code is wrong first",
       "golden_list_empty",
       "",
       {{"list_empty.stdout", std::nullopt}, {"list_empty.exitcode", "1"}},
       {},
       false,
       "95:5",
       "assertion `left == right` failed: exit code mismatch for list_empty\n"
       "  left: 0\n right: 1"},
      {"stdout differs in a trailing line break",
       "golden_list_empty",
       "",
       {{"list_empty.stdout", "none"}},
       {},
       false,
       "101:5",
       "assertion `left == right` failed\n"
       "  left: [110, 111, 110, 101, 10]\n right: [110, 111, 110, 101]"},
      {"list hint missing",
       "golden_list_empty",
       "[ \"$1\" = list ] && { echo none; echo 'No online listeners.' >&2; "
       "exit 0; }\n",
       {},
       {},
       false,
       "105:5",
       "list_empty stderr should contain the LIST-05 hint, got: No online "
       "listeners.\n"},
      {"unknown command silent",
       "golden_unknown_cmd",
       "[ \"$1\" = foobar ] && exit 2\n",
       {},
       {},
       false,
       "126:5",
       "unknown_cmd stderr should mention 'foobar', got: "},
      {"unknown command without usage",
       "golden_unknown_cmd",
       "[ \"$1\" = foobar ] && { echo 'no such command: foobar' >&2; exit 2; "
       "}\n",
       {},
       {},
       false,
       "131:5",
       "unknown_cmd stderr should contain 'Usage:', got: no such command: "
       "foobar\n"},
      {"stop marker missing, bad bytes quoted lossily",
       "golden_stop_nonexistent",
       "[ \"$1\" = stop ] && { printf 'STOPPED:nosuch\\377id' >&2; exit 0; }\n",
       {},
       {},
       false,
       "153:5",
       "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: "
       "STOPPED:nosuch\xEF\xBF\xBDid"},
      {"setup marker missing",
       "golden_setup",
       "[ \"$1\" = setup ] && { echo 'READY: testid' >&2; exit 0; }\n",
       {},
       {},
       false,
       "209:5",
       "setup stderr should contain 'READY:testid', got: READY: testid\n"},
      {"ready path missing",
       "golden_setup",
       "[ \"$1\" = setup ] && { echo READY:testid >&2; exit 0; }\n",
       {},
       {},
       false,
       "215:5",
       "assertion failed: "
       "home.path().join(\".ziv/veskloft/testid/ready\").exists()"},
      {"ready path a dangling link",
       "golden_setup",
       "[ \"$1\" = setup ] && { mkdir -p \"$ZIV_HOME/veskloft/testid\"; "
       "ln -s nowhere \"$ZIV_HOME/veskloft/testid/ready\"; "
       "echo READY:testid >&2; exit 0; }\n",
       {},
       {},
       false,
       "215:5",
       "assertion failed: "
       "home.path().join(\".ziv/veskloft/testid/ready\").exists()"},
      {"deliver marker missing",
       "golden_deliver",
       "[ \"$1\" = deliver ] && { cat > /dev/null; echo queued >&2; exit 0; "
       "}\n",
       {},
       {},
       false,
       "250:5",
       "deliver stderr should contain 'SENT:recvr', got: queued\n"},
      {"no-target marker missing",
       "golden_deliver_no_target",
       "[ \"$1\" = deliver ] && { cat > /dev/null; echo NO_PERCH:other >&2; "
       "exit 3; }\n",
       {},
       {},
       false,
       "288:5",
       "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: "
       "NO_PERCH:other\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_tool(tool_path(), c.prelude);
    if (c.remove_tool) fs::remove(tool_path());
    for (const auto& [file, content] : c.golden) {
      if (content) {
        write_file(golden_path(file), *content);
      } else {
        fs::remove(golden_path(file));
      }
    }
    const ProgramRun run = run_one(c.test, c.env);
    EXPECT_EQ(run.out, one_failure(c.test, c.position, with_root(c.message)));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 101);
  }
}

TEST_F(FakeProject, LooseButValidGoldenDataAndMarkersPass) {
  const struct {
    const char* name;
    const char* test;
    const char* prelude;
    std::pair<const char*, const char*> golden;
  } kCases[] = {
      {"marker is a substring",
       "golden_setup",
       "[ \"$1\" = setup ] && { mkdir -p \"$ZIV_HOME/veskloft/testid/ready\"; "
       "echo READY:testid2 >&2; exit 0; }\n",
       {"setup.exitcode", "0\n"}},
      {"signal matches a golden -1",
       "golden_stop_all",
       "[ \"$1 $2\" = 'stop --all' ] && kill -KILL $$\n",
       {"stop_all.exitcode", "-1"}},
      {"golden code with blanks, sign and CRLF",
       "golden_unknown_cmd",
       "",
       {"unknown_cmd.exitcode", "\xC2\xA0 +2\r\n"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_tool(tool_path(), c.prelude);
    write_file(golden_path(c.golden.first), c.golden.second);
    const ProgramRun run = run_one(c.test);
    EXPECT_EQ(run.out, one_pass(c.test));
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(FakeProject, DeliverStopsTheReceiverOnlyAfterItsChecksPassed) {
  const struct {
    const char* name;
    const char* prelude;
    const char* deliver_exitcode;
    bool passes;
    const char* log;
  } kCases[] = {
      {"checks pass", "", "0\n", true,
       "vesk setup recvr\nvesk deliver recvr senderid\n  input=hello "
       "world\nvesk stop recvr\n"},
      {"closing stop fails to matter", "[ \"$1\" = stop ] && kill -KILL $$\n",
       "0\n", true,
       "vesk setup recvr\nvesk deliver recvr senderid\n  input=hello "
       "world\nvesk stop recvr\n"},
      {"exit code differs", "", "5\n", false,
       "vesk setup recvr\nvesk deliver recvr senderid\n  input=hello "
       "world\n"},
      {"marker missing",
       "[ \"$1\" = deliver ] && { cat > /dev/null; exit 0; }\n", "0\n", false,
       "vesk setup recvr\nvesk deliver recvr senderid\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    write_tool(tool_path(), c.prelude);
    write_file(golden_path("deliver.exitcode"), c.deliver_exitcode);
    const ProgramRun run = run_one("golden_deliver");
    EXPECT_EQ(run.status, c.passes ? 0 : 101);
    EXPECT_EQ(log(), c.log);
  }
}

// VESK_BINARY replaces the tool of the direct runs, and names it in their
// VESK and LIVE; the shell run and settings.json keep the default tool.
TEST_F(FakeProject, VeskBinaryReachesTheDirectRunsOnly) {
  constexpr std::string_view kReport =
      "printf '  VESK=%s LIVE=%s\\n' \"$VESK\" \"$LIVE\" >> "
      "\"$GOLDEN_FAKE_LOG\"\n"
      "printf '  settings=%s\\n' \"$(cat \"$HOME/.rivedo/settings.json\")\" "
      ">> \"$GOLDEN_FAKE_LOG\"\n"
      "[ \"$USERPROFILE\" = \"$HOME\" ] && [ \"$ZIV_HOME\" = \"$HOME/.ziv\" ] "
      "&& [ \"${HOME%/.tmp??????}\" = \"$TMPDIR\" ] "
      "&& echo '  home ok' >> \"$GOLDEN_FAKE_LOG\"\n";
  const fs::path alternative = kRoot / "alt" / "vesk_alt";
  write_tool(tool_path(), kReport);
  write_tool(alternative, kReport);
  const ProgramRun run =
      run_one("golden_deliver", {{"VESK_BINARY", alternative.native()}});
  EXPECT_EQ(run.out, one_pass("golden_deliver"));
  const std::string settings =
      R"(  settings={"env":{"VESK":"{root}/target/debug/vesk",)"
      R"("LIVE":"{root}/target/debug/vesk live"},"hooks":{}})"
      "\n";
  EXPECT_EQ(log(), with_root("vesk_alt setup recvr\n"
                             "  VESK={root}/alt/vesk_alt "
                             "LIVE={root}/alt/vesk_alt live\n" +
                             settings +
                             "  home ok\n"
                             "vesk deliver recvr senderid\n"
                             "  VESK={root}/target/debug/vesk "
                             "LIVE={root}/target/debug/vesk live\n" +
                             settings +
                             "  home ok\n"
                             "  input=hello world\n"
                             "vesk_alt stop recvr\n"
                             "  VESK={root}/alt/vesk_alt "
                             "LIVE={root}/alt/vesk_alt live\n" +
                             settings + "  home ok\n"));
}

}  // namespace
