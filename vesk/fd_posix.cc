#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

#include "vesk/fd.h"

namespace vesk {

void UniqueFd::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either
  // way, and a retry could close a descriptor another thread just opened.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may not be in `buffer`.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

OsResult write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor shared in non-blocking mode (an event loop's pipe) is
      // waited on, never left with half a record.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) {
          return OsResult::failure(errno);
        }
        continue;
      }
      return OsResult::failure(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return OsResult::success();
}

}  // namespace vesk
