/*
 * Opens, writes and closes an output file with POSIX calls. An interrupted open or write is
 * repeated here, while a short write only returns its count, so that write_all can send the rest.
 */
#include <cerrno>
#include <cstddef>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/output_file.h"

namespace platform {

int OutputFile::open_for_writing(const std::filesystem::path& path,
                                 OsError* error) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) *error = os_error_from_errno(errno);
  return fd;
}

bool OutputFile::write_part(int fd, std::string_view bytes,
                            std::size_t* written, OsError* error) {
  ssize_t n = -1;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = os_error_from_errno(errno);
    return false;
  }
  *written = static_cast<std::size_t>(n);
  return true;
}

void OutputFile::close() noexcept {
  // fd_ becomes -1 before the descriptor is closed, so a second close does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace platform
