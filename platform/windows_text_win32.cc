#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <windows.h>

#include "platform/utf16.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

struct ErrnoOf {
  DWORD win32;
  int code;
};

// The Win32 errors this program can meet, by their C runtime meaning.
// vesk keeps a map of its own (vesk/windows_io_win32.cc) on purpose: its
// errno values steer its logic (a sharing violation is EBUSY and retried, a
// lock violation EAGAIN, an unresolvable name ELOOP) and it maps unknown
// codes to EIO, while this one serves the runner's error texts, the same as
// on Linux, and keeps unknown codes with the system's text.
constexpr ErrnoOf kErrnoOf[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_INVALID_DATA, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_BAD_EXE_FORMAT, ENOEXEC},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
};

std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = from_wide({buffer, length});
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                           text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  const std::u16string text = utf16_from_utf8(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string from_wide(std::wstring_view wide) {
  const std::u16string text(wide.begin(), wide.end());
  return utf8_from_utf16(text);
}

OsError os_error_from_win32(unsigned long code) {
  for (const ErrnoOf& known : kErrnoOf) {
    if (known.win32 == code) return os_error_from_errno(known.code);
  }
  OsError error;
  error.code = static_cast<int>(code);
  error.category = "win32";
  error.message = system_text(code);
  return error;
}

OsError last_os_error() {
  return os_error_from_win32(::GetLastError());
}

unsigned long write_console_utf16(void* console, std::u16string_view text) {
  while (!text.empty()) {
    // Consoles refuse very large writes.
    std::size_t chunk = std::min<std::size_t>(text.size(), 8192);
    if (chunk < text.size() && text[chunk - 1] >= 0xD800 &&
        text[chunk - 1] <= 0xDBFF) {
      --chunk;
    }
    DWORD written = 0;
    if (!::WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.data()),
                         static_cast<DWORD>(chunk), &written, nullptr)) {
      return ::GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

}  // namespace platform
