#include <string>
#include <vector>

#include <windows.h>

#include "platform/terminal.h"
#include "platform/terminal_pipe.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// A terminal emulator of the MSYS/Cygwin family (mintty) gives its programs
// a named pipe as the console (see terminal_pipe.h).
bool is_terminal_pipe(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO: a DWORD length, then the name without terminating NUL.
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) +
                                    MAX_PATH * sizeof(wchar_t));
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return is_terminal_pipe_name(
      from_wide({info->FileName, info->FileNameLength / sizeof(wchar_t)}));
}

}  // namespace

bool stdout_is_terminal() noexcept {
  try {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (::GetConsoleMode(out, &mode)) return true;
    return is_terminal_pipe(out);
  } catch (...) {
    return false;
  }
}

}  // namespace platform
