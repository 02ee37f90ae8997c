#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <io.h>

#include "platform/windows_text.h"
#include "vesk/fd.h"
#include "vesk/windows_io.h"

#include "text/utf16_stream.h"

namespace vesk {

void UniqueFd::reset(int fd) {
  // Closes the Windows handle the descriptor owns as well.
  if (fd_ >= 0) ::_close(fd_);
  fd_ = fd;
}

std::string os_error_text(int code) {
  char buffer[256];
  if (::strerror_s(buffer, sizeof buffer, code) != 0) buffer[0] = '\0';
  return std::string(buffer) + " (os error " + std::to_string(code) + ")";
}

namespace {

// A console decodes bytes with its output code page, so UTF-8 would show as
// other characters: text for a console goes out as UTF-16, and what a write
// cut of a character waits for the next write to the same descriptor.
OsResult write_console(int fd, HANDLE handle, std::string_view bytes) {
  static std::mutex mutex;
  static std::map<int, textkit::Utf16Stream> pending;
  const std::lock_guard<std::mutex> guard(mutex);
  const unsigned long code =
      platform::write_console_utf16(handle, pending[fd].feed(bytes));
  return code == 0 ? OsResult::success()
                   : OsResult::failure(win::errno_from_win32(code));
}

}  // namespace

OsResult write_all(int fd, std::string_view bytes) {
  // WriteFile, not the C runtime: the runtime's text mode would add a
  // carriage return before every line feed.
  const HANDLE handle = win::handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return OsResult::failure(EBADF);
  if (DWORD mode = 0; ::GetConsoleMode(handle, &mode)) {
    return write_console(fd, handle, bytes);
  }
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1U << 30)
                            ? (1U << 30)
                            : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      return OsResult::failure(win::last_errno());
    }
    bytes.remove_prefix(written);
  }
  return OsResult::success();
}

}  // namespace vesk
