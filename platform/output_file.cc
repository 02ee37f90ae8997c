// What both systems' output files share: ownership of the descriptor, and
// creating and writing around the system's open and write.
#include "platform/output_file.h"

#include <cerrno>
#include <utility>

namespace platform {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  close();
}

bool OutputFile::create(const std::filesystem::path& path, OutputFile* file,
                        OsError* error) {
  const int fd = open_for_writing(path, error);
  if (fd < 0) return false;
  *file = OutputFile(fd);
  return true;
}

bool OutputFile::write_all(std::string_view bytes, OsError* error) {
  if (fd_ < 0) {
    *error = os_error_from_errno(EBADF);
    return false;
  }
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (!write_part(fd_, bytes, &written, error)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace platform
