// Which folders of PATH the search for the shell passes over on Windows.
// Pure code, so both builds test it.
#ifndef PLATFORM_SHELL_SEARCH_H_
#define PLATFORM_SHELL_SEARCH_H_

#include <string_view>

namespace platform {

// True for the bare name of the shell the golden cases start ("bash", with
// or without ".exe", in any case).
bool is_shell_name(std::wstring_view program);

// True when `dir` (a PATH entry) must not give the shell: the system folder
// `system_dir`, where `bash.exe` is the launcher of the Linux subsystem, and
// any `...\Microsoft\WindowsApps` folder, where it is a Store alias stub.
// Neither runs a Windows program by its Windows path. Compared without
// regard to ASCII case, '/' or trailing separators.
bool passed_over_for_shell(std::wstring_view dir, std::wstring_view system_dir);

}  // namespace platform

#endif  // PLATFORM_SHELL_SEARCH_H_
