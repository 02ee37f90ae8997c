// The Windows side of the tool: what its own file-system tools promise
// (private access lists, the lock byte past the end, sharing rules, no
// replacing rename, refused links), and many processes at once under a live
// listener. Runs on Windows and under wine; what wine lacks is skipped with
// the reason.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>

#include "vesk/commands.h"
#include "vesk/fs.h"
#include "vesk/ids.h"
#include "vesk/loft.h"
#include "vesk/test_support.h"
#include "vesk/windows_io.h"

// After windows.h (through windows_io.h), which it needs.
#include <aclapi.h>
#include <sddl.h>

namespace vesk {
namespace {

namespace stdfs = std::filesystem;
using support::names_in;
using support::read_file;
using support::succeeded;
using support::write_file;
using ::testing::HasSubstr;

bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"),
                          "wine_get_version") != nullptr;
}

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

class WindowsLoftTest : public ::testing::Test {
 protected:
  std::string ziv() const { return (home_.path() / ".ziv").string(); }
  stdfs::path perch_path(const std::string& id) const {
    return home_.path() / ".ziv" / "veskloft" / id;
  }

  // Runs a command in this process with files in place of its streams.
  Result run_vesk(const std::vector<std::string>& args,
                  const std::string& input = "") {
    const stdfs::path in = streams_.path() / "in";
    const stdfs::path out = streams_.path() / "out";
    const stdfs::path err = streams_.path() / "err";
    write_file(in, input);
    Io io;
    io.env = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "ZIV_HOME") return ziv();
      return std::nullopt;
    };
    io.in_fd = ::_wopen(in.c_str(), _O_RDONLY | _O_BINARY);
    io.out_fd =
        ::_wopen(out.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
    io.err_fd =
        ::_wopen(err.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
    Result result;
    result.code = run(args, io);
    ::_close(io.in_fd);
    ::_close(io.out_fd);
    ::_close(io.err_fd);
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
  }

  void open_perch(const std::string& id, Perch* perch) {
    ASSERT_TRUE(Loft::open(ziv(), false, &loft_).ok());
    bool registered = false;
    ASSERT_TRUE(succeeded(Perch::open(loft_, id, &registered, perch)));
    ASSERT_TRUE(registered);
  }

  support::ScopedTempDir home_;
  support::ScopedTempDir streams_;
  Loft loft_;
};

TEST_F(WindowsLoftTest, MessagesTravelWithTheirBytesUnchanged) {
  ASSERT_EQ(run_vesk({"setup", "p"}).err, "READY:p\n");
  // Line ends are the message's own: nothing adds or drops a carriage
  // return, neither in the file nor on the way out.
  const std::string body(
      "one\r\ntwo\nthree\x1a\x00"
      "end",
      19);
  Result sent = run_vesk({"deliver", "p", "s"}, body);
  EXPECT_EQ(sent.code, kExitOk);
  EXPECT_EQ(sent.err, "SENT:p\n");
  Result shown = run_vesk({"recv", "p"});
  EXPECT_EQ(shown.code, kExitOk);
  EXPECT_THAT(shown.out, HasSubstr("bytes: " + std::to_string(body.size()) +
                                   "\n\n" + body + "\n--- end "));
  EXPECT_EQ(shown.out.find("\r\n\r\n"), std::string::npos);
  EXPECT_TRUE(names_in(perch_path("p") / "new").empty());
  EXPECT_TRUE(names_in(perch_path("p") / "cur").empty());

  Result missing = run_vesk({"deliver", "nobody", "s"}, "x");
  EXPECT_EQ(missing.code, kExitFailure);
  EXPECT_THAT(missing.err, HasSubstr("NO_PERCH:nobody\n"));
  Result listed = run_vesk({"list"});
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err,
            "No online listeners. Pass --all to include offline.\n");
}

TEST_F(WindowsLoftTest, WhatSetupMakesIsForTheCurrentUserOnly) {
  if (under_wine()) {
    GTEST_SKIP() << "wine keeps POSIX permissions, not access lists";
  }
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  for (const stdfs::path& path :
       {perch_path("p").parent_path(), perch_path("p"), perch_path("p") / "new",
        perch_path("p") / "ready"}) {
    SCOPED_TRACE(path.string());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &dacl, nullptr, &descriptor),
              DWORD{ERROR_SUCCESS});
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1U);
    EXPECT_TRUE((control & SE_DACL_PROTECTED) != 0 ||
                path.filename() == "new" || path.filename() == "ready");
    ::LocalFree(descriptor);
  }
}

TEST_F(WindowsLoftTest, DirectoryOthersMayChangeIsRefused) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  // Everyone gets the right to add files to the perch.
  EXPLICIT_ACCESS_W grant{};
  wchar_t everyone[] = L"Everyone";
  ::BuildExplicitAccessWithNameW(&grant, everyone, FILE_ADD_FILE, GRANT_ACCESS,
                                 NO_INHERITANCE);
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring perch = perch_path("p").wstring();
  ASSERT_EQ(::GetNamedSecurityInfoW(perch.c_str(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &old_dacl, nullptr, &descriptor),
            DWORD{ERROR_SUCCESS});
  PACL new_dacl = nullptr;
  ASSERT_EQ(::SetEntriesInAclW(1, &grant, old_dacl, &new_dacl),
            DWORD{ERROR_SUCCESS});
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(perch.c_str()),
                                    SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, new_dacl, nullptr),
            DWORD{ERROR_SUCCESS});
  Result refused = run_vesk({"deliver", "p", "s"}, "x");
  EXPECT_EQ(refused.code, kExitFailure);
  EXPECT_THAT(refused.err, HasSubstr("it is writable by others ("));
  EXPECT_THAT(refused.err, HasSubstr(" may change it)"));
  EXPECT_THAT(refused.err, ::testing::Not(HasSubstr("SENT:")));
  // Put back, it serves again.
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(perch.c_str()),
                                    SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, old_dacl, nullptr),
            DWORD{ERROR_SUCCESS});
  ::LocalFree(new_dacl);
  ::LocalFree(descriptor);
  EXPECT_EQ(run_vesk({"deliver", "p", "s"}, "x").code, kExitOk);
}

TEST_F(WindowsLoftTest, ListenerLockLeavesTheTokenReadable) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  Perch perch;
  open_perch("p", &perch);
  ListenerLock lock;
  bool held = true;
  ASSERT_TRUE(perch.lock_listener(true, &held, &lock).ok());
  ASSERT_FALSE(held);
  bool online = false;
  ASSERT_TRUE(perch.probe_online(&online).ok());
  EXPECT_TRUE(online);
  // Another program reads the token while the lock is held.
  EXPECT_EQ(read_file(perch_path("p") / "lock"), lock.token);
  EXPECT_EQ(perch.listener_token(), lock.token);
  ListenerLock second;
  ASSERT_TRUE(perch.lock_listener(true, &held, &second).ok());
  EXPECT_TRUE(held);
  lock.fd.reset();
  ASSERT_TRUE(perch.probe_online(&online).ok());
  EXPECT_FALSE(online);
}

TEST_F(WindowsLoftTest, MessageOpenElsewhereCanStillBeClaimedAndRemoved) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "held").code, kExitOk);
  Perch perch;
  open_perch("p", &perch);
  const std::string name = names_in(perch_path("p") / "new").at(0);
  // Another reader has the file open, as vesk does: sharing delete.
  const HANDLE other =
      ::CreateFileW((perch_path("p") / "new" / name).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  bool claimed = false;
  ASSERT_TRUE(succeeded(perch.claim(name, &claimed)));
  EXPECT_TRUE(claimed);
  Message message;
  ReadOutcome outcome = ReadOutcome::Gone;
  std::string reason;
  perch.read(Queue::Cur, name, true, &message, &outcome, &reason);
  EXPECT_EQ(outcome, ReadOutcome::Ok) << reason;
  EXPECT_EQ(message.body, "held");
  EXPECT_TRUE(succeeded(perch.remove_claimed(name)));
  // Removed means gone at once, though the other reader still has it open:
  // a listener looking again must not find and show it a second time.
  std::vector<std::string> left;
  ASSERT_TRUE(perch.waiting(Queue::Cur, &left).ok());
  EXPECT_TRUE(left.empty());
  perch.read(Queue::Cur, name, true, &message, &outcome, &reason);
  EXPECT_EQ(outcome, ReadOutcome::Gone);
  ::CloseHandle(other);
  EXPECT_TRUE(names_in(perch_path("p") / "cur").empty());
}

TEST_F(WindowsLoftTest, RenameIntoTheQueueNeverReplaces) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  Perch perch;
  open_perch("p", &perch);
  write_file(perch_path("p") / "tmp" / "m", "newer");
  write_file(perch_path("p") / "new" / "m", "older");
  UniqueFd tmp;
  UniqueFd queue;
  ASSERT_TRUE(fs::open_dir((perch_path("p") / "tmp").string(), &tmp).ok());
  ASSERT_TRUE(fs::open_dir((perch_path("p") / "new").string(), &queue).ok());
  EXPECT_EQ(fs::rename_noreplace(tmp.get(), "m", queue.get(), "m").code(),
            EEXIST);
  EXPECT_EQ(read_file(perch_path("p") / "new" / "m"), "older");
  EXPECT_EQ(read_file(perch_path("p") / "tmp" / "m"), "newer");
  // Names that would leave the directory are refused outright.
  for (const char* name : {"..\\x", "a/b", "m:stream", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::rename_noreplace(tmp.get(), "m", queue.get(), name).code(),
              EINVAL);
    UniqueFd file;
    EXPECT_EQ(fs::create_exclusive_at(queue.get(), name, &file).code(), EINVAL);
  }
}

TEST_F(WindowsLoftTest, PlantedLinksAreRefused) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  const stdfs::path elsewhere = home_.path() / "elsewhere";
  stdfs::create_directory(elsewhere);
  const stdfs::path queue = perch_path("p") / "new";
  stdfs::remove(queue);
  if (!::CreateSymbolicLinkW(
          queue.c_str(), elsewhere.c_str(),
          SYMBOLIC_LINK_FLAG_DIRECTORY |
              SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !stdfs::is_symlink(queue)) {
    GTEST_SKIP() << "this system cannot make symbolic links ("
                 << (under_wine() ? "wine has none"
                                  : "needs developer mode or the privilege")
                 << ")";
  }
  Result refused = run_vesk({"deliver", "p", "s"}, "x");
  EXPECT_EQ(refused.code, kExitFailure);
  EXPECT_THAT(refused.err, HasSubstr("is a symbolic link; refusing"));
  EXPECT_TRUE(names_in(elsewhere).empty());
}

// The built tool, beside the test program.
stdfs::path tool_path() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(),
                                   static_cast<DWORD>(self.size())));
  return stdfs::path(self).parent_path() / "vesk.exe";
}

// The built tool, run as a process of its own.
class ToolProcess {
 public:
  // `console`: on this process's console (to get its control events)
  // rather than on none.
  ToolProcess(const std::vector<std::string>& args, const stdfs::path& out,
              const std::string& ziv, const std::string& input = "",
              bool console = false) {
    std::wstring line = L"\"" + tool_path().wstring() + L"\"";
    for (const std::string& arg : args)
      line += L" " + win::widen(arg);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const stdfs::path in_path = out.string() + ".in";
    write_file(in_path, input);
    in_ = ::CreateFileW(in_path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                        &inherit, OPEN_EXISTING, 0, nullptr);
    out_ = ::CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                         CREATE_ALWAYS, 0, nullptr);
    err_ = ::CreateFileW((out.wstring() + L".err").c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_;
    startup.hStdOutput = out_;
    startup.hStdError = err_;
    ::SetEnvironmentVariableW(L"ZIV_HOME", win::widen(ziv).c_str());
    started_ = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                console ? 0 : CREATE_NO_WINDOW, nullptr,
                                nullptr, &startup, &info_) != 0;
  }
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess() {
    if (started_) {
      ::WaitForSingleObject(info_.hProcess, INFINITE);
      ::CloseHandle(info_.hProcess);
      ::CloseHandle(info_.hThread);
    }
    for (HANDLE handle : {in_, out_, err_})
      ::CloseHandle(handle);
  }

  bool started() const { return started_; }
  // The exit status once it has ended (-1 when it could not start).
  int wait() {
    if (!started_) return -1;
    ::WaitForSingleObject(info_.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE err_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

// Waits (up to 15 s) for the listener writing its errors next to `out` to
// say that it is online.
void wait_until_listening(const stdfs::path& out) {
  const stdfs::path err = out.string() + ".err";
  for (int i = 0; i < 300; ++i) {
    if (read_file(err).find("vesk: listening as ") != std::string::npos) return;
    ::Sleep(50);
  }
}

TEST_F(WindowsLoftTest, EveryAcceptedMessageOfManyDeliverersIsShownOnce) {
  constexpr int kDeliverers = 8;
  constexpr int kEach = 6;
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  const stdfs::path out = streams_.path() / "live.out";
  ToolProcess listener({"live", "--json", "p"}, out, ziv());
  ASSERT_TRUE(listener.started());
  // Online before anything is delivered, so the listener shows it all.
  wait_until_listening(out);
  std::set<std::string> accepted;
  for (int round = 0; round < kEach; ++round) {
    std::vector<std::unique_ptr<ToolProcess>> deliverers;
    for (int d = 0; d < kDeliverers; ++d) {
      const std::string body =
          "d" + std::to_string(d) + "r" + std::to_string(round);
      // Files of their own: a handle that another child inherited may
      // still hold the previous round's.
      deliverers.push_back(std::make_unique<ToolProcess>(
          std::vector<std::string>{"deliver", "p", "d" + std::to_string(d)},
          streams_.path() / body, ziv(), body));
    }
    for (int d = 0; d < kDeliverers; ++d) {
      const std::string body =
          "d" + std::to_string(d) + "r" + std::to_string(round);
      const int code = deliverers[d]->wait();
      deliverers[d].reset();
      const std::string err = read_file(streams_.path() / (body + ".err"));
      if (code == kExitOk && err.find("SENT:p") != std::string::npos) {
        accepted.insert(body);
      }
    }
  }
  ToolProcess stopper({"stop", "p"}, streams_.path() / "stop", ziv());
  EXPECT_EQ(stopper.wait(), kExitOk);
  EXPECT_EQ(listener.wait(), kExitOk);
  EXPECT_EQ(accepted.size(), static_cast<std::size_t>(kDeliverers * kEach));

  std::map<std::string, int> shown;
  const std::string lines = read_file(out);
  std::size_t at = 0;
  while ((at = lines.find("\"body\":\"", at)) != std::string::npos) {
    at += 8;
    ++shown[lines.substr(at, lines.find('"', at) - at)];
  }
  for (const std::string& body : accepted) {
    EXPECT_EQ(shown[body], 1) << body << " in\n" << lines;
  }
  EXPECT_EQ(shown.size(), accepted.size());
  EXPECT_TRUE(names_in(perch_path("p") / "new").empty());
  EXPECT_TRUE(names_in(perch_path("p") / "cur").empty());
}

TEST_F(WindowsLoftTest, StopReplacesARequestThatOthersHoldOpen) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  const stdfs::path out = streams_.path() / "live.out";
  ToolProcess listener({"live", "p"}, out, ziv());
  ASSERT_TRUE(listener.started());
  wait_until_listening(out);
  // An older request (for another listener) that a scanner, or the
  // listener itself looking at it, holds open with every sharing right.
  write_file(perch_path("p") / "stop", "0000000000000000");
  const HANDLE held =
      ::CreateFileW((perch_path("p") / "stop").c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Result stopped = run_vesk({"stop", "p"});
  ::CloseHandle(held);
  EXPECT_EQ(stopped.code, kExitOk) << stopped.err;
  EXPECT_EQ(stopped.err, "STOPPED:p\n");
  EXPECT_EQ(listener.wait(), kExitOk);
  // Nothing is left behind in tmp\ by the replacing rename.
  EXPECT_TRUE(names_in(perch_path("p") / "tmp").empty());
}

TEST_F(WindowsLoftTest, IdsDifferingOnlyInCaseNeverShareAPerch) {
  ASSERT_EQ(run_vesk({"setup", "Alice"}).err, "READY:Alice\n");
  ASSERT_EQ(run_vesk({"deliver", "Alice", "s"}, "for Alice").code, kExitOk);
  const std::string refusal =
      "alice and the existing perch Alice would share one folder (ids that "
      "differ only in case name the same folder here)\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"setup", "alice"},
                                             {"deliver", "alice", "s"},
                                             {"recv", "alice"},
                                             {"live", "alice"},
                                             {"ack", "alice", "x"}}) {
    SCOPED_TRACE(args[0]);
    Result refused = run_vesk(args, "for alice");
    EXPECT_EQ(refused.code, kExitFailure);
    EXPECT_THAT(refused.err, ::testing::StartsWith("vesk: "));
    EXPECT_THAT(refused.err, ::testing::EndsWith(refusal));
    EXPECT_EQ(refused.out, "");
  }
  // Alice's message is still hers alone, and no second perch appeared.
  EXPECT_EQ(names_in(perch_path("Alice").parent_path()),
            std::vector<std::string>{"Alice"});
  Result shown = run_vesk({"recv", "Alice"});
  EXPECT_EQ(shown.code, kExitOk);
  EXPECT_THAT(shown.out, HasSubstr("\n\nfor Alice\n--- end "));
  EXPECT_EQ(run_vesk({"list", "--all"}).out, "Alice offline 0 waiting\n");
}

TEST_F(WindowsLoftTest, DeviceNamesAndTrailingDotsAreRefusedAsIds) {
  for (const char* id : {"CON", "nul", "Aux.x", "com1", "lpt9.a", "p."}) {
    SCOPED_TRACE(id);
    Result refused = run_vesk({"setup", id});
    EXPECT_EQ(refused.code, kExitUsage);
    EXPECT_THAT(refused.err, HasSubstr(std::string("invalid id '") + id));
    EXPECT_THAT(refused.err, HasSubstr("Usage:"));
    Result target = run_vesk({"deliver", id, "s"}, "x");
    EXPECT_EQ(target.code, kExitUsage);
    EXPECT_THAT(target.err,
                HasSubstr(std::string("invalid target '") + id + "'"));
  }
  EXPECT_FALSE(stdfs::exists(perch_path("p").parent_path()));
  EXPECT_EQ(run_vesk({"setup", "console"}).code, kExitOk);
}

TEST(WindowsTextTest, LoneSurrogatesAreNeverSilentlyReplaced) {
  // A lone surrogate (in a ZIV_HOME or an argument) turns into bytes that
  // are not UTF-8, so an id with one is refused, and back into the very
  // same UTF-16, so a home with one names the folder it was given.
  const std::wstring lone =
      L"a\xD800"
      L"b\xDFFF"
      L"c";
  const std::string bytes = win::narrow(lone);
  EXPECT_EQ(bytes,
            "a\xED\xA0\x80"
            "b\xED\xBF\xBF"
            "c");
  EXPECT_EQ(win::widen(bytes), lone);
  EXPECT_FALSE(is_valid_id(bytes));
  // Pairs and ordinary text are plain UTF-8 both ways.
  EXPECT_EQ(win::narrow(L"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(win::widen("\xC3\xA9\xF0\x9F\x98\x80"), L"\u00e9\U0001F600");
  // Bytes that are not UTF-8 at all still become U+FFFD.
  EXPECT_EQ(win::widen("x\xFFy"), L"x\xFFFDy");
}

BOOL WINAPI ignore_console_event(DWORD /*event*/) {
  return TRUE;
}

TEST_F(WindowsLoftTest, CtrlBreakStopsTheListener) {
  if (under_wine()) {
    GTEST_SKIP() << "wine does not deliver console control events to a "
                    "process group";
  }
  ASSERT_EQ(run_vesk({"setup", "p"}).code, kExitOk);
  const stdfs::path out = streams_.path() / "live.out";
  ToolProcess listener({"live", "p"}, out, ziv(), "", true);
  ASSERT_TRUE(listener.started());
  wait_until_listening(out);
  // The listener shares this test's console; Ctrl+Break reaches every
  // process on it, so this process takes it for the moment.
  ASSERT_TRUE(::SetConsoleCtrlHandler(ignore_console_event, TRUE));
  ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
  EXPECT_EQ(listener.wait(), kExitOk);
  ::SetConsoleCtrlHandler(ignore_console_event, FALSE);
}

}  // namespace
}  // namespace vesk
