#include <algorithm>
#include <cstddef>
#include <utility>

#include <windows.h>

#include "platform/stdio.h"
#include "platform/windows_text.h"

namespace platform {

bool write_all(StdStream stream, std::string_view bytes, OsError* error) {
  // WriteFile hands the bytes over as they are: no carriage return is ever
  // added, whatever the C runtime's text mode would do.
  const HANDLE handle = ::GetStdHandle(
      stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *error = os_error_from_win32(ERROR_INVALID_HANDLE);
    return false;
  }
  while (!bytes.empty()) {
    // Consoles refuse very large writes; pipes and files take any size.
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      *error = last_os_error();
      return false;
    }
    if (written == 0) {
      *error = os_error_from_win32(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool read_all_stdin(std::string* bytes, OsError* error) {
  const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string collected;
  char buf[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(handle, buf, sizeof buf, &n, nullptr)) {
      // The writer closing its end of a pipe is the end of the input.
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      *error = last_os_error();
      return false;
    }
    if (n == 0) break;
    collected.append(buf, n);
  }
  *bytes = std::move(collected);
  return true;
}

void ignore_sigpipe() noexcept {
  // Windows has no SIGPIPE: a write to a closed pipe already fails with
  // ERROR_NO_DATA or ERROR_BROKEN_PIPE.
}

}  // namespace platform
