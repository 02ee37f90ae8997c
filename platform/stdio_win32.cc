#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

#include <windows.h>

#include "platform/stdio.h"
#include "platform/windows_text.h"

#include "text/utf16_stream.h"

namespace platform {
namespace {

// A console decodes the bytes WriteFile gives it with its output code page
// (437, 850, 1252, ...), so UTF-8 would show as other characters: text for
// a console goes out as UTF-16. Escape sequences need the console's
// virtual-terminal processing, switched on at the first write.
bool write_console(HANDLE handle, DWORD mode, StdStream stream,
                   std::string_view bytes, OsError* error) {
  // Per stream, what a write left of a character it cut; callers on several
  // threads take turns.
  static std::mutex mutex;
  static textkit::Utf16Stream pending[2];
  static bool vt_tried[2] = {false, false};
  const std::size_t index = stream == StdStream::Out ? 0 : 1;
  const std::lock_guard<std::mutex> guard(mutex);
  if (!vt_tried[index]) {
    vt_tried[index] = true;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
      (void)::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
  if (const unsigned long code =
          write_console_utf16(handle, pending[index].feed(bytes));
      code != 0) {
    *error = os_error_from_win32(code);
    return false;
  }
  return true;
}

}  // namespace

bool write_all(StdStream stream, std::string_view bytes, OsError* error) {
  // WriteFile hands the bytes over as they are: no carriage return is ever
  // added, whatever the C runtime's text mode would do.
  const HANDLE handle = ::GetStdHandle(
      stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    *error = os_error_from_win32(ERROR_INVALID_HANDLE);
    return false;
  }
  if (DWORD mode = 0; ::GetConsoleMode(handle, &mode)) {
    return write_console(handle, mode, stream, bytes, error);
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
