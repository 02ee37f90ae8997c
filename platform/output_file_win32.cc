#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/output_file.h"

namespace platform {

// The C runtime's descriptors in binary mode: what is written is written
// byte for byte, never with a carriage return added.

int OutputFile::open_for_writing(const std::filesystem::path& path,
                                 OsError* error) {
  const int fd = ::_wopen(
      path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
      _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    // Windows refuses a directory as "access denied"; say what Linux says.
    const int code = errno;
    std::error_code ec;
    *error = os_error_from_errno(
        code == EACCES && std::filesystem::is_directory(path, ec) ? EISDIR
                                                                  : code);
  }
  return fd;
}

bool OutputFile::write_part(int fd, std::string_view bytes,
                            std::size_t* written, OsError* error) {
  const unsigned chunk = bytes.size() > (1U << 30)
                             ? (1U << 30)
                             : static_cast<unsigned>(bytes.size());
  const int n = ::_write(fd, bytes.data(), chunk);
  if (n < 0) {
    *error = os_error_from_errno(errno);
    return false;
  }
  *written = static_cast<std::size_t>(n);
  return true;
}

void OutputFile::close() noexcept {
  if (fd_ >= 0) ::_close(std::exchange(fd_, -1));
}

}  // namespace platform
