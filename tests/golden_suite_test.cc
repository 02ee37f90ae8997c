/*
 * Tests the helpers under the golden suite without running the suite's own cases. The first tests
 * check pure text functions against tables of inputs; the next ones write real files and sandbox
 * directories below a temporary parent that each test owns; the last ones inspect the command a
 * ToolCommand has assembled and then run real processes. Expected paths are built with the
 * platform's separator where the code joins parts, and with plain slashes where it promises slash
 * text.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/testing/file_support.h"
#include "tests/golden_files.h"
#include "tests/golden_text.h"
#include "tests/sandbox_home.h"
#include "tests/tool_command.h"

namespace golden {
namespace {

namespace fs = std::filesystem;

// U+FFFD as UTF-8.
#define R "\xEF\xBF\xBD"

using platform::support::read_file;
using platform::support::ScopedTempDir;
using platform::support::write_file;

// The path as the UTF-8 text the suite's helpers produce.
std::string text(const fs::path& path) {
  return platform::path_to_utf8(path);
}

// The platform's separator, as a path joins its parts with it.
const std::string kSep(1, static_cast<char>(fs::path::preferred_separator));

// Writes an executable shell script, creating its directory.
void write_script(const fs::path& file, std::string_view body) {
  fs::create_directories(file.parent_path());
  write_file(file, "#!/bin/sh\n" + std::string(body));
  // Adds to the existing permissions instead of replacing them; without the execute bit the shell
  // could not start the script.
  fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
}

// An environment holding only the given variables.
platform::EnvReader fake_env(
    std::vector<std::pair<std::string, std::string>> vars) {
  // The reader owns the list, since it is used after this function has returned. A variable that
  // is set but empty yields an empty string, which differs from the nullopt of an unset one.
  return [vars = std::move(vars)](std::string_view name) {
    for (const auto& [key, value] : vars) {
      if (key == name) return std::optional<std::string>(value);
    }
    return std::optional<std::string>();
  };
}

using EnvAdditions = std::vector<std::pair<std::string, std::string>>;

// The order counts, because the tests compare whole vectors. The tool's text is a separate
// argument since it may be spelled differently from the program that is started: for
// C:\b\vesk.exe, VESK is C:/b/vesk.exe and LIVE is C:/b/vesk.exe live.
EnvAdditions expected_additions(const fs::path& home, const std::string& vesk) {
  return {{"HOME", text(home)},
          {"USERPROFILE", text(home)},
          {"ZIV_HOME", text(home) + kSep + ".ziv"},
          {"VESK", vesk},
          {"LIVE", vesk + " live"}};
}

// In the invalid row, FF can never occur in UTF-8 and the final C3 is a lead byte with nothing
// after it; each becomes one replacement character while the text around them stays.
TEST(PathTextTest, SlashPathTextReplacesBackslashesAndBadBytesOnly) {
  const struct {
    const char* name;
    std::string path;
    std::string text;
  } kCases[] = {
      {"plain", "/proj/target/debug/vesk", "/proj/target/debug/vesk"},
      {"backslashes", "C:\\proj\\target\\debug\\vesk.exe",
       "C:/proj/target/debug/vesk.exe"},
      {"mixed", "C:\\proj/tests\\x", "C:/proj/tests/x"},
      {"blank and quote kept", "/my dir/it's", "/my dir/it's"},
      {"invalid UTF-8", "/a\xFF/b\xC3", "/a" R "/b" R},
      {"empty", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slash_path_text(platform::path_from_utf8(c.path)), c.text);
  }
}

TEST(PathTextTest, DefaultToolAndGoldenDirAreUnderTheProjectRoot) {
  EXPECT_EQ(text(default_tool_path("/proj")),
            "/proj" + kSep + "target" + kSep + "debug" + kSep +
                "vesk" GOLDEN_EXECUTABLE_SUFFIX);
  EXPECT_EQ(text(golden_dir("/proj")), "/proj" + kSep + "tests/golden/vesk");
  // A root that already ends in a slash gets no second separator, and its own slash is kept even
  // where the platform prefers another.
  EXPECT_EQ(text(golden_dir("/proj/")), "/proj/tests/golden/vesk");
}

// A single quote cannot be escaped inside single quotes, so the quoted text is closed, an escaped
// quote is added and the quoting is reopened: it's becomes 'it'\''s'. Empty text needs '' or the
// argument would vanish, a leading ~ would be expanded, and a=b could be read as an assignment.
TEST(ShellQuoteTest, QuotesExactlyWhatTheShellWouldInterpret) {
  const struct {
    const char* text;
    const char* quoted;
  } kCases[] = {
      {"/proj/target/debug/vesk", "/proj/target/debug/vesk"},
      {"/a-b_c.d+e,f:g@h%i", "/a-b_c.d+e,f:g@h%i"},
      {"", "''"},
      {"/my dir/vesk", "'/my dir/vesk'"},
      {"/it's/vesk", "'/it'\\''s/vesk'"},
      {"'", "''\\'''"},
      {"/$HOME/`x`/*", "'/$HOME/`x`/*'"},
      {"~/vesk", "'~/vesk'"},
      {"a=b", "'a=b'"},
      {"/caf\xC3\xA9", "'/caf\xC3\xA9'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shell_quote(c.text), c.quoted);
  }
}

TEST(DiagnosticTest, OsErrorAndTerminationTexts) {
  EXPECT_EQ(os_error_diagnostic({2, "os", "No such file or directory"}),
            "os error 2 (os): No such file or directory");
  // No text means success; any other status, negative ones included, appears in the message as a
  // signed number.
  EXPECT_EQ(termination_failure(0), std::nullopt);
  EXPECT_EQ(termination_failure(3),
            "the test returned a termination value with a non-zero status "
            "code (3) which indicates a failure");
  EXPECT_EQ(termination_failure(-1),
            "the test returned a termination value with a non-zero status "
            "code (-1) which indicates a failure");
}

TEST(ExitCodeFileTest, TrimsUnicodeWhiteSpaceAndParsesSigned32Bit) {
  // Some literals are split in pieces because a hex escape takes in every hex digit that follows:
  // "\xA0" directly before a 5 would otherwise be read as one longer escape.
  const struct {
    const char* name;
    std::string bytes;
    // Compared only in rows that parse; rows with an error check the error text alone. The
    // smallest value is written as a subtraction because 2147483648 does not fit an int before the
    // minus applies.
    std::int32_t value;
    const char* parse_error;  // nullptr: parses
  } kCases[] = {
      {"line feed", "0\n", 0, nullptr},
      {"plus zero between blanks", " +0 ", 0, nullptr},
      {"CRLF", "2\r\n", 2, nullptr},
      {"negative", "-7", -7, nullptr},
      {"leading zeros", "007", 7, nullptr},
      {"largest", "2147483647", 2147483647, nullptr},
      {"smallest", "-2147483648", -2147483647 - 1, nullptr},
      {"no-break space and ideographic space",
       "\xC2\xA0"
       "5"
       "\xE3\x80\x80",
       5, nullptr},
      {"next line, line separator, ogham, narrow space",
       "\xC2\x85\xE1\x9A\x80"
       "6"
       "\xE2\x80\xA8\xE2\x80\xAF\x0B\x0C",
       6, nullptr},
      {"inner blank", "1 2", 0, "invalid digit"},
      {"empty", "", 0, "empty text"},
      {"only white space", " \t\r\n\xE2\x80\x83", 0, "empty text"},
      {"too large", "2147483648", 0, "number too large"},
      {"too small", "-2147483649", 0, "number too small"},
      {"byte-order mark is no white space",
       "\xEF\xBB\xBF"
       "0",
       0, "invalid digit"},
      {"zero-width space is no white space",
       "\xE2\x80\x8B"
       "1",
       0, "invalid digit"},
      {"sign alone", "+", 0, "invalid digit"},
      {"minus alone", " - ", 0, "invalid digit"},
      {"two signs", "--1", 0, "invalid digit"},
      {"hex", "0x1", 0, "invalid digit"},
      {"overflow before a bad digit", "99999999999x", 0, "number too large"},
      {"bad digit before an overflow", "9x99999999999", 0, "invalid digit"},
  };
  const ScopedTempDir dir;
  const fs::path file = dir.path() / "case.exitcode";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // All rows share one file, so each write has to replace the previous row's content completely.
    write_file(file, c.bytes);
    const GoldenExitCode golden = read_exit_code_file(file);
    EXPECT_EQ(golden.read_error, std::nullopt);
    if (c.parse_error == nullptr) {
      EXPECT_EQ(golden.parse_error, std::nullopt);
      EXPECT_EQ(golden.value, c.value);
    } else {
      // For "99999999999x" the tenth digit already passes the limit, so the x is never reached; in
      // "9x99999999999" the x comes first and decides.
      EXPECT_EQ(golden.parse_error,
                "parse error: " + std::string(c.parse_error));
    }
  }
}

TEST(ExitCodeFileTest, UnreadableFilesNameThePathAndTheError) {
  const ScopedTempDir dir;
  const fs::path bad = dir.path() / "bad.exitcode";
  // The byte FF makes the file readable as bytes but not as text, so its message carries no system
  // error number.
  write_file(bad, "0\xFF\n");
  const struct {
    const char* name;
    fs::path file;
    std::string read_error;
  } kCases[] = {
      {"missing", dir.path() / "missing.exitcode",
       "Failed to read " + text(dir.path() / "missing.exitcode") +
           ": No such file or directory (os error 2)"},
      {"directory", dir.path(),
       "Failed to read " + text(dir.path()) + ": Is a directory (os error 21)"},
      {"not UTF-8", bad,
       "Failed to read " + text(bad) + ": stream did not contain valid UTF-8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GoldenExitCode golden = read_exit_code_file(c.file);
    EXPECT_EQ(golden.read_error, c.read_error);
    // A file that could not be read is never parsed, so the second error has to stay unset.
    EXPECT_EQ(golden.parse_error, std::nullopt);
  }
}

TEST(GoldenBytesTest, ReadsBytesUnchangedOrNamesTheFile) {
  const ScopedTempDir dir;
  // The length is given because the text holds a zero byte, which would otherwise end it: 3 bytes
  // of byte-order mark, 4 of "line", CR, LF, the zero and 3 of "end" make 13. Any newline
  // translation, mark stripping or stop at the zero would show up in the comparison.
  const std::string raw("\xEF\xBB\xBFline\r\n\0end", 13);
  write_file(dir.path() / "list_empty.stdout", raw);
  std::string bytes;
  std::string message;
  ASSERT_TRUE(
      read_golden_bytes(dir.path() / "list_empty.stdout", &bytes, &message));
  EXPECT_EQ(bytes, raw);

  // The same output strings are used again, so the message checked below comes from this second
  // call.
  EXPECT_FALSE(read_golden_bytes(dir.path() / "none.stdout", &bytes, &message));
  EXPECT_EQ(message, "Failed to read " + text(dir.path() / "none.stdout") +
                         ": No such file or directory (os error 2)");
}

TEST(SettingsJsonTest, ExactBytes) {
  EXPECT_EQ(settings_json("/proj/target/debug/vesk"),
            R"({"env":{"VESK":"/proj/target/debug/vesk",)"
            R"("LIVE":"/proj/target/debug/vesk live"},"hooks":{}})");
  // A quote in the path must not end the JSON string early.
  EXPECT_EQ(settings_json("/pro\"j/vesk"),
            R"({"env":{"VESK":"/pro\"j/vesk","LIVE":"/pro\"j/vesk live"},)"
            R"("hooks":{}})");
}

TEST(SandboxHomeTest, HoldsOnlySettingsAndIsRemovedOnRelease) {
  const ScopedTempDir parent;
  SandboxHome home;
  const auto failure = SandboxHome::create_in(
      parent.path(), "/pr\"oj\\x/target/debug/vesk", &home);
  ASSERT_EQ(failure, std::nullopt);
  // A copy, because the path is still needed after home has been moved from and released.
  const fs::path made = home.path();
  EXPECT_EQ(made.parent_path(), parent.path());
  const std::string name = text(made.filename());
  // The name is ".tmp" followed by six more characters.
  ASSERT_EQ(name.size(), 10u);
  EXPECT_EQ(name.substr(0, 4), ".tmp");

  std::vector<std::string> entries;
  // The walk lists directories as well as files, so an unexpected empty directory would be noticed
  // too. Names are made relative and turned into slash text to read the same on each platform,
  // then sorted because the iteration order is unspecified.
  for (const auto& entry : fs::recursive_directory_iterator(made)) {
    entries.push_back(slash_path_text(fs::relative(entry.path(), made)));
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries,
            (std::vector<std::string>{".rivedo", ".rivedo/settings.json"}));
  // The settings name the tool as slash text, JSON-escaped.
  EXPECT_EQ(read_file(made / ".rivedo/settings.json"),
            R"({"env":{"VESK":"/pr\"oj/x/target/debug/vesk",)"
            R"("LIVE":"/pr\"oj/x/target/debug/vesk live"},"hooks":{}})");

  // Moving hands ownership on; only the last owner removes the directory.
  SandboxHome moved = std::move(home);
  home.release();  // NOLINT(bugprone-use-after-move): the moved-from state
  // Releasing the moved-from home must do nothing: the directory now belongs to moved.
  EXPECT_TRUE(fs::exists(made));
  moved.release();
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(moved.path().empty());
}

TEST(SandboxHomeTest, EachSandboxIsNewAndRemovedWhenItsOwnerEnds) {
  const ScopedTempDir parent;
  fs::path first_path;
  {
    // The inner block ends both owners' lives before the checks below, so it is their destructors
    // that remove the directories, with no call to release.
    SandboxHome first;
    SandboxHome second;
    ASSERT_EQ(SandboxHome::create_in(parent.path(), "/t", &first),
              std::nullopt);
    ASSERT_EQ(SandboxHome::create_in(parent.path(), "/t", &second),
              std::nullopt);
    EXPECT_NE(first.path(), second.path());
    first_path = first.path();
  }
  EXPECT_FALSE(fs::exists(first_path));
  // The empty parent shows that the second sandbox is gone as well, though only the first path was
  // kept.
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST(SandboxHomeTest, CreationFailureLeavesNothing) {
  const ScopedTempDir parent;
  SandboxHome home;
  // The parent directory does not exist, so the very first step fails. The result names that step
  // along with the system error, and home must stay without a path, leaving nothing to remove
  // later.
  const auto failure =
      SandboxHome::create_in(parent.path() / "absent", "/t", &home);
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->step, SandboxStep::CreateDirectory);
  EXPECT_EQ(failure->error.code, 2);
  EXPECT_TRUE(home.path().empty());
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST(ToolCommandTest, DirectFormTakesVeskBinaryWhenSet) {
  const fs::path home = "/tmp/.tmpAbC123";
  const fs::path tool = "/proj/target/debug/vesk";
  const struct {
    const char* name;
    EnvAdditions env;
    std::string program;
    // What VESK should hold, in slash text; program keeps the spelling of VESK_BINARY unchanged.
    // The two differ in the backslashes row. The empty row shows that a variable set to nothing
    // still counts as set and does not fall back to the default tool.
    std::string vesk;
  } kCases[] = {
      {"unset", {}, "/proj/target/debug/vesk", "/proj/target/debug/vesk"},
      {"set", {{"VESK_BINARY", "/other/vesk"}}, "/other/vesk", "/other/vesk"},
      {"backslashes",
       {{"VESK_BINARY", "C:\\b\\vesk.exe"}},
       "C:\\b\\vesk.exe",
       "C:/b/vesk.exe"},
      {"empty", {{"VESK_BINARY", ""}}, "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ToolCommand command = ToolCommand::direct(home, tool, fake_env(c.env));
    // Each call to arg returns the command, so arguments can be chained and keep their order.
    command.arg("stop").arg("--all");
    EXPECT_EQ(command.spec().program, c.program);
    EXPECT_EQ(command.spec().args, (std::vector<std::string>{"stop", "--all"}));
    EXPECT_EQ(command.spec().env_additions, expected_additions(home, c.vesk));
    EXPECT_EQ(command.spec().stdin_bytes, std::nullopt);
  }
}

TEST(ToolCommandTest, ShellFormIgnoresVeskBinaryAndQuotesOnlyWhenNeeded) {
  const fs::path home = "/tmp/.tmpAbC123";
  const struct {
    const char* name;
    fs::path tool;
    std::string line;
  } kCases[] = {
      {"ordinary", "/proj/target/debug/vesk",
       "echo 'hello world' | /proj/target/debug/vesk deliver recvr senderid"},
      {"blank and quote", "/my proj/it's/vesk",
       "echo 'hello world' | '/my proj/it'\\''s/vesk' deliver recvr senderid"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // {P} is replaced by the tool's path, quoted if the shell needs it. The whole pipeline remains
    // one argument after -c, while VESK and LIVE hold the path without quotes.
    const ToolCommand command = ToolCommand::shell(
        home, c.tool, "echo 'hello world' | {P} deliver recvr senderid");
    EXPECT_EQ(command.spec().program, "bash");
    EXPECT_EQ(command.spec().args, (std::vector<std::string>{"-c", c.line}));
    EXPECT_EQ(command.spec().env_additions,
              expected_additions(home, text(c.tool)));
  }
}

// The shell line, run for real: a tool at a path with a blank and a quote
// gets the echoed text on standard input and its arguments one by one.
TEST(ToolCommandTest, ShellLineRunsTheToolAtAnAwkwardPath) {
  if (!GOLDEN_POSIX_SHELL) {
    GTEST_SKIP() << "needs bash and a POSIX shell script as the tool: not "
                    "run in the Windows build (wine has no bash)";
  }
  const ScopedTempDir dir;
  const fs::path tool = dir.path() / "my proj" / "it's" / "vesk";
  // The script reports on standard error, leaving standard output to cat alone, which copies its
  // input. The shell's printf repeats its format for each argument, so the brackets show where one
  // argument ends and the next begins: a path split at its blank or arguments run together would
  // be visible.
  write_script(tool,
               "printf '[%s]' \"$@\" >&2\n"
               "printf ' %s|%s|%s|%s' \"$HOME\" \"$ZIV_HOME\" \"$VESK\" "
               "\"$LIVE\" >&2\n"
               "cat\n"
               "exit 3\n");
  const fs::path home = dir.path() / "home";
  const ToolCommand command = ToolCommand::shell(
      home, tool, "echo 'hello world' | {P} deliver recvr senderid");
  ToolOutput output;
  platform::OsError error;
  // The run succeeds although the script exits with 3; the status is part of the output, not an
  // error.
  ASSERT_TRUE(command.run(&output, &error)) << error.message;
  EXPECT_EQ(output.exit_code, 3);
  // The line feed comes from echo.
  EXPECT_EQ(output.stdout_bytes, "hello world\n");
  EXPECT_EQ(stderr_text(output), "[deliver][recvr][senderid] " + text(home) +
                                     "|" + text(home) + "/.ziv|" + text(tool) +
                                     "|" + text(tool) + " live");
}

// The fake tool writes its arguments back one by one, a byte that is no
// UTF-8 to standard error, and crashes on an illegal instruction: a signal on
// Linux (-1), the exception's own status on Windows.
TEST(ToolCommandTest, DirectRunReportsCrashesStartFailuresAndBadBytes) {
  const ScopedTempDir dir;
  const fs::path tool = platform::path_from_utf8(FAKE_TOOL);
  ToolCommand command = ToolCommand::direct(dir.path(), tool, fake_env({}));
  // The argument spells its bytes in hex, so that the lone FF can be passed on a command line as
  // plain ASCII; it comes back as "bad", a blank, FF, a blank and "end".
  command.arg("errx").arg("62616420ff20656e64");
  // The 2 says how many arguments to echo. The second is empty, and the [] in the output proves
  // that it was passed on and not dropped.
  command.arg("argn").arg("2").arg("two words").arg("");
  // The crash comes last, so the output written before it must still be captured.
  command.arg("trap");
  ToolOutput output;
  platform::OsError error;
  ASSERT_TRUE(command.run(&output, &error)) << error.message;
  EXPECT_EQ(output.exit_code, GOLDEN_CRASH_EXIT_CODE);
  EXPECT_EQ(output.stdout_bytes, "[two words][]");
  // The raw bytes stay unchanged in the output; only stderr_text puts the replacement character in
  // place of the bad one.
  EXPECT_EQ(output.stderr_bytes, "bad \xFF end");
  EXPECT_EQ(stderr_text(output), "bad " R " end");

  // VESK_BINARY names a file that does not exist and takes precedence over the working tool. The
  // program cannot start, so run returns false and fills in the error, unlike the crash above,
  // which counted as a completed run.
  const ToolCommand missing = ToolCommand::direct(
      dir.path(), tool, fake_env({{"VESK_BINARY", text(dir.path() / "no")}}));
  EXPECT_FALSE(missing.run(&output, &error));
  EXPECT_EQ(os_error_diagnostic(error),
            "os error 2 (os): No such file or directory");
}

}  // namespace
}  // namespace golden
