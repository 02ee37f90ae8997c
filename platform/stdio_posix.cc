#include <cerrno>
#include <csignal>
#include <cstddef>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "platform/stdio.h"

namespace platform {
namespace {

// A standard stream inherited in non-blocking mode answers EAGAIN when full;
// wait until it drains instead of reporting a failure.
bool wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool write_all(StdStream stream, std::string_view bytes, OsError* error) {
  const int fd = stream == StdStream::Out ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_writable(fd)) {
      continue;
    }
    // A zero-byte write of a non-empty piece would loop for ever.
    *error = os_error_from_errno(n < 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool read_all_stdin(std::string* bytes, OsError* error) {
  std::string collected;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      collected.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    *error = os_error_from_errno(errno);
    return false;
  }
  *bytes = std::move(collected);
  return true;
}

void ignore_sigpipe() noexcept {
  (void)std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
