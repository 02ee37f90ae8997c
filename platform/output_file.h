// A file written piece by piece, each piece handed to the operating system at
// once, so whatever was written is in the file even if the process dies.
#ifndef PLATFORM_OUTPUT_FILE_H_
#define PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/os_error.h"

namespace platform {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  // Creates the file, or empties it when it exists, for writing. Returns
  // false and fills *error when it cannot be opened.
  [[nodiscard]] static bool create(const std::filesystem::path& path,
                                   OutputFile* file, OsError* error);

  // Writes all of `bytes`, retrying short and interrupted writes. Returns
  // false and fills *error on failure (EBADF when the file is not open).
  [[nodiscard]] bool write_all(std::string_view bytes, OsError* error);

  // Closes the file; errors are ignored (every piece was already written).
  void close() noexcept;

 private:
  explicit OutputFile(int fd) : fd_(fd) {}

  // The system's halves: open `path` for create() (a descriptor, or -1 with
  // *error filled), and one write of a part of `bytes` (false with *error
  // filled, else the count in *written).
  static int open_for_writing(const std::filesystem::path& path,
                              OsError* error);
  static bool write_part(int fd, std::string_view bytes, std::size_t* written,
                         OsError* error);

  int fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_OUTPUT_FILE_H_
