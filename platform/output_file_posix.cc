#include <cerrno>
#include <cstddef>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/output_file.h"

namespace platform {

bool OutputFile::create(const std::filesystem::path& path, OutputFile* file,
                        OsError* error) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = os_error_from_errno(errno);
    return false;
  }
  *file = OutputFile(fd);
  return true;
}

bool OutputFile::write_all(std::string_view bytes, OsError* error) {
  if (fd_ < 0) {
    *error = os_error_from_errno(EBADF);
    return false;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = os_error_from_errno(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void OutputFile::close() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace platform
