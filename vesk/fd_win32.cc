#include <cerrno>
#include <cstring>

#include <io.h>

#include "vesk/fd.h"
#include "vesk/windows_io.h"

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

int write_all(int fd, std::string_view bytes) {
  // WriteFile, not the C runtime: the runtime's text mode would add a
  // carriage return before every line feed.
  const HANDLE handle = win::handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1U << 30)
                            ? (1U << 30)
                            : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      return win::last_errno();
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace vesk
