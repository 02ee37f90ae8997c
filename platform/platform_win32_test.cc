// The Windows twins of the platform services, driven through the fake tool
// (tests/fixtures/fake_tool.cc) where a child process is needed.
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/live_resources.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/stack_trace.h"
#include "platform/temp_dir.h"
#include "platform/thread.h"

#include "text/utf8.h"

namespace platform {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Builds a spec for the fake tool with no environment additions and no stdin text. The removals, a
// fifth part of the spec, keep their default.
ProcessSpec fake(std::vector<std::string> args) {
  return {FAKE_TOOL, std::move(args), {}, {}};
}

// A failed start is recorded but does not stop the test, so the result may then be an empty one.
// The exit status is not judged here: a child that exits with 3 still counts as a run that worked.
ProcessResult run_ok(const ProcessSpec& spec) {
  ProcessResult result;
  OsError error;
  EXPECT_TRUE(run_process(spec, &result, &error))
      << error.code << ": " << error.message;
  return result;
}

TEST(ProcessWin32Test, ChildResultsAreExact) {
  // Far beyond any pipe buffer, yet small enough for wine's slow pipes.
  const std::string big(1 * kMiB, 'x');
  // The 17 extra bytes make the length odd, so no buffer of an even size divides it and the last
  // chunk is a partial one.
  const std::string input(kMiB + 17, 'i');
  struct Case {
    const char* name;
    ProcessSpec spec;
    int exit_code;
    std::string out;
    std::string err;
  };
  // The crash row's status is 0xC0000005 read as a signed 32-bit number: 3221225477 - 4294967296 =
  // -1073741819.
  const Case kCases[] = {
      {"nothing", fake({}), 0, "", ""},
      {"status 3 and both streams",
       fake({"out", "o\n", "err", "e\n", "exit", "3"}), 3, "o\n", "e\n"},
      {"status 255", fake({"exit", "255"}), 255, "", ""},
      // -1 only when the tool itself exits with it.
      {"status -1", fake({"exit", "-1"}), -1, "", ""},
      // A crash is a status of its own, never -1: 0xC0000005.
      {"access violation", fake({"crash"}), -1073741819, "", ""},
      {"line feeds stay bare", fake({"out", "a\nb\r\n", "err", "\n"}), 0,
       "a\nb\r\n", "\n"},
      {"1 MiB on each stream at once", fake({"fill", std::to_string(kMiB)}), 0,
       big, big},
      {"stdin round trip", {FAKE_TOOL, {"cat"}, {}, input}, 0, input, ""},
      {"absent stdin is closed at once", fake({"cat"}), 0, "", ""},
      {"stdin to a child that does not read",
       {FAKE_TOOL, {}, {}, std::string(kMiB, 'i')},
       0,
       "",
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = run_ok(c.spec);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // What a crash leaves on the streams is the system's (wine's debugger
    // writes a report there), not the tool's.
    if (c.exit_code == -1073741819) continue;
    // Sizes are compared on their own and the texts through EXPECT_TRUE, so that a mismatch in a 1
    // MiB row prints two numbers and not a megabyte of text.
    EXPECT_EQ(result.stdout_bytes.size(), c.out.size());
    EXPECT_TRUE(result.stdout_bytes == c.out);
    EXPECT_EQ(result.stderr_bytes.size(), c.err.size());
    EXPECT_TRUE(result.stderr_bytes == c.err);
  }
}

// Each argument must reach the child as exactly one argument, whatever the
// quoting rules of the C runtime make of blanks, quotes and backslashes.
// The process id that the fake tool wrote to `file` (pid FILE), waiting up
// to 30 s for it.
DWORD wait_for_pid(const std::filesystem::path& file) {
  // The file is opened anew on each pass because it may not exist yet. 3000 passes with a sleep of
  // 10 ms make up the 30 s.
  for (int tick = 0; tick < 3000; ++tick) {
    std::ifstream in(file);
    std::string line;
    // getline sets eof when the text ends before a line feed, so a number still being written is
    // not taken: "12" is read again on the next pass, "12\n" gives 12.
    if (std::getline(in, line) && !in.eof()) return std::stoul(line);
    ::Sleep(10);
  }
  // 0 means that no id arrived in time; callers must test for it before they use the id.
  return 0;
}

// Whether process `pid` has ended or ends within 20 s.
bool ends(DWORD pid) {
  // SYNCHRONIZE is the access right that waiting on a process handle needs.
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  // A process that cannot be opened counts as ended, as when its id no longer exists.
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 20000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

TEST(ProcessWin32Test, WhatAChildStartsEndsWithIt) {
  // A launcher (Git for Windows' bash.exe) starts the real program: it
  // must not outlive the run, neither when the child is ended (fail-fast,
  // a timeout) nor when the child leaves it behind.
  std::filesystem::path dir;
  OsError made;
  ASSERT_TRUE(create_unique_dir(system_temp_dir(), ".tmp", &dir, &made))
      << made.message;
  // This file is created only after both checks, so a grandchild that ends earlier did not end
  // because the file appeared.
  const std::string release = (dir / "release").string();
  // The 4 equals the number of words after it, which are the grandchild's own commands: write its
  // pid, then wait for `release`. Words appended to this list later are commands for the child.
  const auto grandchild = [&](const std::string& pid_file) {
    return std::vector<std::string>{"spawn",  "4",         "pid",
                                    pid_file, "wait-file", release};
  };

  const std::string ended_pid = (dir / "ended").string();
  std::vector<std::string> args = grandchild(ended_pid);
  // The child waits for the same file, so it is still running when end_children is called.
  args.insert(args.end(), {"wait-file", release});
  ProcessResult result;
  OsError error;
  bool ran = false;
  // run_process returns only when the child has ended, so it needs a thread of its own while this
  // one waits for the pid and ends the children.
  std::thread runner([&] { ran = run_process(fake(args), &result, &error); });
  // The pid shows that the grandchild has started. Without this wait end_children could come too
  // early, and the check would prove nothing about grandchildren.
  const DWORD ended = wait_for_pid(ended_pid);
  ASSERT_NE(ended, 0U);
  live::end_children();
  runner.join();
  // The runner thread writes `ran`, `result` and `error`, so they may be read only after the join.
  ASSERT_TRUE(ran) << error.message;
  // A child that end_children ended still counts as a run that worked: run_process returns true,
  // with exit code 1.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(ends(ended)) << "the grandchild outlived its ended parent";

  const std::string left_pid = (dir / "left").string();
  args = grandchild(left_pid);
  // This child waits only until the grandchild has written its pid and then exits by itself,
  // leaving behind a process that still waits for `release`.
  args.insert(args.end(), {"wait-file", left_pid, "exit", "0"});
  EXPECT_EQ(run_ok(fake(args)).exit_code, 0);
  const DWORD left = wait_for_pid(left_pid);
  ASSERT_NE(left, 0U);
  EXPECT_TRUE(ends(left)) << "the grandchild outlived the run";

  std::ofstream(release).put('\n');
  std::filesystem::remove_all(dir);
}

TEST(ProcessWin32Test, ArgumentsArriveOneByOne) {
  // To the C runtime a backslash is special only in front of a quote, so the list has backslashes
  // at the end of an argument, before a quote and among plain letters. cmd.exe would change %PATH%
  // and ^&|<> if the command line passed through it.
  const std::vector<std::string> kArgs = {
      "plain",
      "",
      "a b",
      "tab\there",
      "\"",
      "a\"b",
      "\\",
      "a\\",
      "a\\\\",
      "a\\\"b",
      "trailing \\",
      "\\\\\"",
      "\"quoted\"",
      "C:\\dir\\x",
      "\xC3\xA9t\xC3\xA9",
      "\xF0\x9F\x98\x80 emoji",
      "%PATH%",
      "^&|<>",
      " ",
  };
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), kArgs.begin(), kArgs.end());
  // The brackets make the borders between arguments visible: "a b" must come back as [a b], where
  // a split would give [a][b], and the empty argument must show up as [].
  std::string expected;
  for (const std::string& arg : kArgs)
    expected += "[" + arg + "]";
  EXPECT_EQ(run_ok(fake(args)).stdout_bytes, expected);
}

TEST(ProcessWin32Test, EnvironmentAdditionsIgnoreTheCaseOfNames) {
  // Gives the child something to inherit under an upper-case name, which the lower-case addition
  // below must replace.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GOLDEN_INHERITED", L"parent"));
  ProcessSpec spec = fake({"env", "GOLDEN_INHERITED", "env", "GOLDEN_ADDED",
                           "env", "GOLDEN_UNICODE", "env", "PATH"});
  // Names that differ only in case are one variable, and the later addition wins: GOLDEN_ADDED
  // must end up as "two".
  spec.env_additions = {{"golden_inherited", "child"},
                        {"GOLDEN_ADDED", "one"},
                        {"Golden_Added", "two"},
                        {"GOLDEN_UNICODE", "\xC3\xA9\xF0\x9F\x98\x80"}};
  const ProcessResult result = run_ok(spec);
  ::SetEnvironmentVariableW(L"GOLDEN_INHERITED", nullptr);
  const std::string& out = result.stdout_bytes;
  EXPECT_NE(out.find("GOLDEN_INHERITED=child\n"), std::string::npos) << out;
  EXPECT_NE(out.find("GOLDEN_ADDED=two\n"), std::string::npos) << out;
  EXPECT_NE(out.find("GOLDEN_UNICODE=\xC3\xA9\xF0\x9F\x98\x80\n"),
            std::string::npos)
      << out;
  // PATH is not among the additions, so finding it set shows that they are merged into the
  // inherited environment and do not replace it.
  EXPECT_EQ(out.find("PATH unset"), std::string::npos) << out;
}

TEST(ProcessWin32Test, RemovalsIgnoreTheCaseOfNames) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GOLDEN_GONE", L"parent"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GOLDEN_BACK", L"parent"));
  ProcessSpec spec = fake({"env", "GOLDEN_GONE", "env", "GOLDEN_BACK", "env",
                           "GOLDEN_NEVER_SET", "env", "PATH"});
  // An addition of a removed name sets it anew; a name that is not set is
  // no error.
  spec.env_removals = {"golden_gone", "Golden_Back", "GOLDEN_NEVER_SET"};
  // If removals were applied after additions, GOLDEN_BACK would come out as unset.
  spec.env_additions = {{"GOLDEN_BACK", "child"}};
  const ProcessResult result = run_ok(spec);
  ::SetEnvironmentVariableW(L"GOLDEN_GONE", nullptr);
  ::SetEnvironmentVariableW(L"GOLDEN_BACK", nullptr);
  const std::string& out = result.stdout_bytes;
  // rfind from position 0 can match only at the very start, so this is a prefix test: the answers
  // must come in this order, while the value of PATH is left open.
  EXPECT_EQ(out.rfind("GOLDEN_GONE unset\nGOLDEN_BACK=child\n"
                      "GOLDEN_NEVER_SET unset\nPATH=",
                      0),
            0U)
      << out;
}

TEST(ProcessWin32Test, StartFailuresComeBackAsErrors) {
  const std::filesystem::path dir = system_temp_dir();
  ASSERT_FALSE(dir.empty());
  // The batch file is created, though empty, so that the ENOEXEC expected for it cannot be
  // confused with the ENOENT of a missing file.
  const std::filesystem::path batch = dir / "golden_fake_tool_test.cmd";
  {
    OsError error;
    ASSERT_TRUE(::CloseHandle(::CreateFileW(
        batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
  }
  struct Case {
    const char* name;
    ProcessSpec spec;
    int code;
  };
  // A spec lists the program, its arguments, the environment additions, the stdin text and, where
  // there is a fifth part, the removals. The explicit length 3 keeps the NUL inside the argument,
  // since a string built from the bare literal would stop at "a". "\xc3(" is a two-byte UTF-8 lead
  // without its second byte.
  const Case kCases[] = {
      {"empty program", {"", {}, {}, {}}, ENOENT},
      {"no such program on PATH",
       {"golden-no-such-program", {}, {}, {}},
       ENOENT},
      {"no such file", {"C:\\golden\\no\\such.exe", {}, {}, {}}, ENOENT},
      {"NUL in an argument", fake({std::string("a\0b", 3)}), EINVAL},
      {"'=' in a variable name", {FAKE_TOOL, {}, {{"A=B", "c"}}, {}}, EINVAL},
      {"empty variable name", {FAKE_TOOL, {}, {{"", "c"}}, {}}, EINVAL},
      {"'=' in a removed name", {FAKE_TOOL, {}, {}, {}, {"A=B"}}, EINVAL},
      {"empty removed name", {FAKE_TOOL, {}, {}, {}, {""}}, EINVAL},
      // Bytes that are not UTF-8 have no wide form to pass on.
      {"not UTF-8 in an argument", fake({"a\xff"}), EINVAL},
      {"not UTF-8 in a value", {FAKE_TOOL, {}, {{"A", "\xc3("}}, {}}, EINVAL},
      {"not UTF-8 in a variable name",
       {FAKE_TOOL, {}, {{"\xe9", "c"}}, {}},
       EINVAL},
      // cmd.exe would read the arguments by rules of its own.
      {"batch file", {path_to_utf8(batch), {}, {}, {}}, ENOEXEC},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProcessResult result;
    OsError error;
    // A start failure is false with an errno code, unlike a child that ran and exited with a
    // failing status, for which run_process returns true.
    EXPECT_FALSE(run_process(c.spec, &result, &error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.category, "os");
    EXPECT_FALSE(error.message.empty());
  }
  std::filesystem::remove(batch);
}

TEST(ProcessWin32Test, FindsProgramsThroughPathAndPathext) {
  const std::filesystem::path tool = path_from_utf8(FAKE_TOOL);
  const std::wstring saved_path = [] {
    // Windows limits a variable to 32767 characters, so one call is enough. It returns the length
    // without the final NUL, and the string is cut to that.
    std::wstring value(32767, L'\0');
    value.resize(::GetEnvironmentVariableW(L"PATH", value.data(), 32767));
    return value;
  }();
  // The first directory is a missing one, so the search has to carry on to the second. The change
  // holds for the whole process, which is why the old PATH is put back after the run.
  ASSERT_TRUE(::SetEnvironmentVariableW(
      L"PATH", (L"C:\\golden-missing;" + tool.parent_path().native()).c_str()));
  // The bare stem: PATHEXT supplies ".exe".
  const ProcessResult result =
      run_ok({path_to_utf8(tool.stem()), {"out", "found"}, {}, {}});
  ::SetEnvironmentVariableW(L"PATH", saved_path.c_str());
  EXPECT_EQ(result.stdout_bytes, "found");
}

TEST(ProcessWin32Test, ShellIsNeverAStoreAliasStub) {
  const std::filesystem::path tool = path_from_utf8(FAKE_TOOL);
  std::filesystem::path dir;
  OsError made;
  ASSERT_TRUE(create_unique_dir(system_temp_dir(), ".tmp", &dir, &made))
      << made.message;
  // Windows keeps the Store's alias stubs in a folder whose path ends in these two names; the
  // scratch directory imitates it.
  const std::filesystem::path aliases = dir / "Microsoft" / "WindowsApps";
  const std::filesystem::path git = dir / "Git" / "bin";
  // Both folders get the same working program as bash.exe, so it is the folder and not the file's
  // content that marks the first one as a stub.
  for (const std::filesystem::path& where : {aliases, git}) {
    std::filesystem::create_directories(where);
    std::filesystem::copy_file(tool, where / "bash.exe");
  }
  const std::wstring saved_path = [] {
    std::wstring value(32767, L'\0');
    value.resize(::GetEnvironmentVariableW(L"PATH", value.data(), 32767));
    return value;
  }();
  // A stub first on PATH is passed over for the one after it; alone, it is
  // not found at all (unless Git for Windows is installed).
  ASSERT_TRUE(::SetEnvironmentVariableW(
      L"PATH", (aliases.native() + L";" + git.native()).c_str()));
  const ProcessResult found = run_ok({"bash", {"out", "found"}, {}, {}});
  EXPECT_EQ(found.stdout_bytes, "found");
  // Another name in the same folder is found as always.
  std::filesystem::copy_file(tool, aliases / "other.exe");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", aliases.c_str()));
  EXPECT_EQ(run_ok({"other", {"out", "other"}, {}, {}}).stdout_bytes, "other");
  ProcessResult result;
  OsError error;
  const bool ran =
      run_process({"bash", {"out", "stub"}, {}, {}}, &result, &error);
  ::SetEnvironmentVariableW(L"PATH", saved_path.c_str());
  // A bash installed on the machine may be found instead. It would take "out" for the name of a
  // script, so only the fake tool's own output, "stub", shows that the wrong program ran.
  if (ran) {
    EXPECT_NE(result.stdout_bytes, "stub") << "the alias stub ran";
  } else {
    // With no other bash to find, the search must fail and not fall back on the stub.
    EXPECT_EQ(error.code, ENOENT);
  }
  std::filesystem::remove_all(dir);
}

TEST(StackTraceWin32Test, EveryFrameNamesItsModuleAndOffset) {
  // DbgHelp reads no DWARF: a frame it finds no name for still says where it
  // is, so that addr2line can resolve it afterwards.
  const std::string trace = current_stack_trace();
  ASSERT_TRUE(trace.starts_with("stack backtrace:\n")) << trace;
  // 17 is the length of "stack backtrace:\n", so reading starts at the first frame.
  std::istringstream lines(trace.substr(17));
  std::wstring self(MAX_PATH, L'\0');
  // A null module asks for the path of the running program. Only its file name is kept, because
  // that is the form in which the frames name a module.
  self.resize(::GetModuleFileNameW(nullptr, self.data(),
                                   static_cast<DWORD>(self.size())));
  const std::string program =
      path_to_utf8(std::filesystem::path(self).filename());
  std::size_t frames = 0;
  std::size_t ours = 0;
  // The count goes up in the loop header, so a frame that is left by `continue` is counted too. As
  // each line must begin with this count, the check also proves that the numbers run from 0
  // without gaps.
  for (std::string line; std::getline(lines, line); ++frames) {
    SCOPED_TRACE(line);
    const std::string head = "  " + std::to_string(frames) + ": ";
    ASSERT_TRUE(line.starts_with(head));
    const std::string frame = line.substr(head.size());
    const std::size_t plus = frame.rfind("+0x");
    if (plus == std::string::npos) {
      // Code outside every module (the system's thread start, under wine)
      // has only its address.
      EXPECT_EQ(frame.find_first_not_of("0123456789abcdefABCDEF"),
                std::string::npos);
      continue;
    }
    // A frame reads "a.exe+0x1f" or, with a function name, "run (a.exe+0x1f)". In the second form
    // the text before the offset is "run (a.exe", and what follows the last " (" is the module.
    std::string module = frame.substr(0, plus);
    if (const std::size_t open = module.rfind(" (");
        open != std::string::npos) {
      module = module.substr(open + 2);
      EXPECT_TRUE(frame.ends_with(")"));
    }
    EXPECT_TRUE(module.ends_with(".exe") || module.ends_with(".dll"));
    // A separator here would mean that the frame shows the module's whole path and not just its
    // file name.
    EXPECT_EQ(module.find_first_of("\\/"), std::string::npos);
    if (module == program) ++ours;
  }
  // With an empty trace the loop would check nothing and still pass, so a least number of frames
  // is required.
  EXPECT_GE(frames, 3U);
  // The innermost frames are this program's own.
  EXPECT_GE(ours, 2U) << trace;
  EXPECT_TRUE(trace.substr(17).starts_with("  0: ")) << trace;
}

TEST(ProcessWin32Test, ManyThreadsGetTheirOwnResults) {
  std::vector<std::thread> threads;
  // The vector has its full size before the first thread starts and each thread writes only its
  // own element, so no lock is needed and no element moves.
  std::vector<std::string> outputs(8);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // `i` is copied because the loop goes on changing it while the threads run. `outputs` can be a
    // reference because the threads are joined before it goes away.
    threads.emplace_back([i, &outputs] {
      ProcessResult result;
      OsError error;
      // The child prints its index and then 300000 times "x", enough to keep several runs busy
      // side by side.
      if (run_process(fake({"out", std::to_string(i), "fill", "300000"}),
                      &result, &error)) {
        // The indexes 0 to 7 have one digit, so two characters hold the index and the first fill
        // byte: thread 3 must store "3x". A run that fails leaves its element empty, and the
        // comparison below reports it.
        outputs[i] = result.stdout_bytes.substr(0, 2);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(outputs[i], std::to_string(i) + "x");
  }
}

TEST(EnvWin32Test, ValuesAreUtf8AndLoneSurrogatesAreNotText) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GOLDEN_ENV_TEST", L"\u00e9t\u00e9"));
  // C3 A9 is the UTF-8 form of U+00E9, which Windows stores as one 16-bit unit.
  EXPECT_EQ(get_env("GOLDEN_ENV_TEST"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(get_env("golden_env_test"), "\xC3\xA9t\xC3\xA9");
  // 0xD800 is the first half of a surrogate pair with no second half after it, so the value is not
  // valid UTF-16 and get_env must answer as if there were none.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GOLDEN_ENV_TEST", lone));
  EXPECT_EQ(get_env("GOLDEN_ENV_TEST"), std::nullopt);
  // A variable that is set but empty must stay distinct from one that is not set, although
  // GetEnvironmentVariableW returns 0 for both.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GOLDEN_ENV_TEST", L""));
  EXPECT_EQ(get_env("GOLDEN_ENV_TEST"), "");
  ::SetEnvironmentVariableW(L"GOLDEN_ENV_TEST", nullptr);
  EXPECT_EQ(get_env("GOLDEN_ENV_TEST"), std::nullopt);
  // Neither text can name a variable, and both simply answer nullopt.
  EXPECT_EQ(get_env("A=B"), std::nullopt);
  EXPECT_EQ(get_env(""), std::nullopt);
}

TEST(PathWin32Test, Utf8RoundTripKeepsEveryName) {
  const std::wstring kNames[] = {
      L"C:\\plain\\dir", L"C:\\\u00e9t\u00e9\\\U0001F600",
      std::wstring(L"C:\\lone") + static_cast<wchar_t>(0xDC00)};
  for (const std::wstring& name : kNames) {
    const std::filesystem::path path(name);
    EXPECT_EQ(path_from_utf8(path_to_utf8(path)).native(), name);
  }
  EXPECT_EQ(path_to_utf8(std::filesystem::path(L"C:\\a") / L"b"), "C:\\a\\b");
  // The lone surrogate survives the round trip only as bytes that are not valid UTF-8, so text
  // from path_to_utf8 must not be assumed to be valid.
  EXPECT_FALSE(textkit::is_valid_utf8(path_to_utf8(kNames[2])));
}

TEST(TempDirWin32Test, UniqueDirectoriesUnderTheSystemTempDir) {
  const std::filesystem::path parent = system_temp_dir();
  ASSERT_FALSE(parent.empty());
  EXPECT_TRUE(parent.is_absolute());
  std::vector<std::filesystem::path> made;
  // The directories stay in place until the loop is over, so each new name has to differ from
  // those that already exist.
  for (int i = 0; i < 20; ++i) {
    std::filesystem::path created;
    OsError error;
    ASSERT_TRUE(create_unique_dir(parent, ".tmp", &created, &error))
        << error.message;
    EXPECT_EQ(created.parent_path(), parent);
    const std::string name = path_to_utf8(created.filename());
    // Ten characters are the four of ".tmp" and six more that tell the directories apart.
    ASSERT_EQ(name.size(), 10U);
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    for (const std::filesystem::path& before : made)
      EXPECT_NE(before, created);
    made.push_back(created);
  }
  for (const std::filesystem::path& dir : made) {
    remove_tree(dir);
    EXPECT_FALSE(std::filesystem::exists(dir));
  }
  std::filesystem::path created;
  OsError error;
  // A separator in the prefix would put the directory somewhere other than directly under
  // `parent`, so it is refused.
  EXPECT_FALSE(create_unique_dir(parent, "a\\b", &created, &error));
  EXPECT_EQ(error.code, EINVAL);
  // A missing parent is an error; it is not created on the way.
  EXPECT_FALSE(
      create_unique_dir(parent / "golden-missing", ".tmp", &created, &error));
  EXPECT_EQ(error.code, ENOENT);
}

TEST(FileWin32Test, RegularFileStartReadsOnlyDiskFiles) {
  std::filesystem::path dir;
  OsError error;
  ASSERT_TRUE(create_unique_dir(system_temp_dir(), ".tmp", &dir, &error))
      << error.message;
  ASSERT_TRUE(write_file(dir / "f", "0123456789", &error)) << error.message;
  // The limits lie below, at and above the file's ten bytes. The limit is a maximum, so asking for
  // 64 returns the ten bytes without an error.
  struct {
    std::size_t limit;
    std::string bytes;
  } const kLimits[] = {{4, "0123"}, {10, "0123456789"}, {64, "0123456789"}};
  for (const auto& c : kLimits) {
    SCOPED_TRACE(c.limit);
    std::string bytes;
    ASSERT_TRUE(read_regular_file_start(dir / "f", c.limit, &bytes, &error))
        << error.message;
    EXPECT_EQ(bytes, c.bytes);
  }

  // The marker shows that a refused read leaves *bytes alone; it is checked once, after all three
  // failures below.
  std::string bytes = "untouched";
  EXPECT_FALSE(read_regular_file_start(dir, 64, &bytes, &error));
  EXPECT_EQ(error.code, EISDIR);
  EXPECT_FALSE(read_regular_file_start(dir / "missing", 64, &bytes, &error));
  EXPECT_EQ(error.code, ENOENT);

  // A pipe whose server never writes: refused at once, never read.
  const std::wstring pipe_name = L"\\\\.\\pipe\\golden-read-start-" +
                                 std::to_wstring(::GetCurrentProcessId());
  // The process id in the name keeps test runs at the same time from sharing a pipe. An outbound
  // pipe is one the client reads from, so a read here would wait for data that never comes.
  const HANDLE server =
      ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(read_regular_file_start(std::filesystem::path(pipe_name), 64,
                                       &bytes, &error));
  // EINVAL is the answer for something that exists but is neither a disk file nor a directory.
  EXPECT_EQ(error.code, EINVAL);
  ::CloseHandle(server);
  EXPECT_EQ(bytes, "untouched");
  remove_tree(dir);
}

TEST(ThreadWin32Test, IdsAndProcessorCount) {
  EXPECT_EQ(current_thread_id(), ::GetCurrentThreadId());
  // The count depends on the machine, so only its lower bound can be checked.
  EXPECT_GE(logical_processor_count(), 1U);
  // The whole name, well past Linux's 15 bytes, is accepted.
  set_current_thread_name("golden_a_rather_long_test_name_\xC3\xA9");
}

TEST(ConsoleWin32Test, AttributesNeedAConsole) {
  EXPECT_TRUE(console_attributes_supported());
  // Under test, standard output is a pipe: nothing to read, and setting is
  // harmless.
  if (!stdout_console_attributes().has_value()) {
    // The call returns nothing to check, so the test only shows that it comes back. On a real
    // console this branch is skipped and the user's colours stay as they are.
    set_stdout_console_attributes(0x07);
  }
}

}  // namespace
}  // namespace platform
