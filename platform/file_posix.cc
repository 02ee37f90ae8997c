#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/file.h"

namespace platform {
namespace {

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes `fd`; returns 0 or the errno of a failed close. EINTR counts as
// closed: on Linux the descriptor is gone either way.
int close_checked(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

// Reads from `fd` until end of file or `limit` bytes, then closes it.
bool read_and_close(int fd, std::size_t limit, std::string* bytes,
                    OsError* error) {
  std::string collected;
  std::array<char, std::size_t{64} * 1024> buf;
  while (collected.size() < limit) {
    const std::size_t want = std::min(buf.size(), limit - collected.size());
    const ssize_t n = ::read(fd, buf.data(), want);
    if (n > 0) {
      collected.append(buf.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    const int code = errno;
    ::close(fd);
    *error = os_error_from_errno(code);
    return false;
  }
  ::close(fd);
  *bytes = std::move(collected);
  return true;
}

}  // namespace

bool read_file(const std::filesystem::path& path, std::string* bytes,
               OsError* error) {
  const int fd = open_retrying(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    *error = os_error_from_errno(errno);
    return false;
  }
  return read_and_close(fd, std::numeric_limits<std::size_t>::max(), bytes,
                        error);
}

bool read_regular_file_start(const std::filesystem::path& path,
                             std::size_t limit, std::string* bytes,
                             OsError* error) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
  // come; the mode check then refuses it without reading.
  const int fd =
      open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (fd < 0) {
    *error = os_error_from_errno(errno);
    return false;
  }
  struct stat status {};
  int code = 0;
  if (::fstat(fd, &status) != 0) {
    code = errno;
  } else if (S_ISDIR(status.st_mode)) {
    code = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    code = EINVAL;
  }
  if (code != 0) {
    ::close(fd);
    *error = os_error_from_errno(code);
    return false;
  }
  return read_and_close(fd, limit, bytes, error);
}

bool write_file(const std::filesystem::path& path, std::string_view bytes,
                OsError* error) {
  const int fd =
      open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    *error = os_error_from_errno(errno);
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      *error = os_error_from_errno(code);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // A delayed write error (a full disk on a network file system) shows only
  // here; the file would otherwise be reported written when it is not.
  if (const int code = close_checked(fd); code != 0) {
    *error = os_error_from_errno(code);
    return false;
  }
  return true;
}

bool create_directories(const std::filesystem::path& path, OsError* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    *error = os_error_from_errno(ec.value());
    return false;
  }
  return true;
}

}  // namespace platform
