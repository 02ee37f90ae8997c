#include "platform/shell_search.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ShellSearchTest, OnlyTheBareShellNameIsSearchedSpecially) {
  EXPECT_TRUE(is_shell_name(L"bash"));
  EXPECT_TRUE(is_shell_name(L"BASH.EXE"));
  EXPECT_TRUE(is_shell_name(L"Bash.exe"));
  EXPECT_FALSE(is_shell_name(L"bash.cmd"));
  EXPECT_FALSE(is_shell_name(L"sh"));
  EXPECT_FALSE(is_shell_name(L"bashx"));
  EXPECT_FALSE(is_shell_name(L"C:\\Git\\bin\\bash.exe"));
}

TEST(ShellSearchTest, SystemFolderAndStoreAliasesNeverGiveTheShell) {
  const std::wstring_view system = L"C:\\WINDOWS\\system32";
  const struct {
    const wchar_t* dir;
    bool passed_over;
  } kCases[] = {
      // The Linux subsystem's launcher, however PATH spells the folder.
      {L"C:\\WINDOWS\\system32", true},
      {L"c:\\windows\\System32\\", true},
      {L"C:/Windows/System32", true},
      // Store alias stubs, in any profile.
      {L"C:\\Users\\Jos\u00e9\\AppData\\Local\\Microsoft\\WindowsApps", true},
      {L"%LOCALAPPDATA%\\Microsoft\\WindowsApps\\", true},
      // Git for Windows and everything else stays.
      {L"C:\\Program Files\\Git\\bin", false},
      {L"C:\\Program Files\\Git\\usr\\bin", false},
      {L"C:\\Windows", false},
      {L"C:\\Windows\\System32\\OpenSSH", false},
      {L"C:\\Windows\\System", false},
      {L"D:\\MicrosoftWindowsApps", false},
      {L"C:\\Microsoft\\WindowsApps2", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.dir)));
    EXPECT_EQ(passed_over_for_shell(c.dir, system), c.passed_over);
  }
  // Without a known system folder only the aliases are passed over.
  EXPECT_FALSE(passed_over_for_shell(L"C:\\Windows\\System32", L""));
}

}  // namespace
}  // namespace platform
