// Whole-file reads and writes, and directory creation, reporting the
// operating system's error on failure.
#ifndef PLATFORM_FILE_H_
#define PLATFORM_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace platform {

// Reads the whole file into *bytes. Returns false and fills *error when the
// file cannot be opened or read (a directory fails with EISDIR).
[[nodiscard]] bool read_file(const std::filesystem::path& path,
                             std::string* bytes, OsError* error);

// Reads at most `limit` bytes from the start of a regular file. Anything
// else (a FIFO, a device, a directory) is refused without waiting and without
// reading from it. Returns false and fills *error on failure.
[[nodiscard]] bool read_regular_file_start(const std::filesystem::path& path,
                                           std::size_t limit,
                                           std::string* bytes, OsError* error);

// Creates or truncates the file and writes all of `bytes`. Returns false and
// fills *error on failure, closing included.
[[nodiscard]] bool write_file(const std::filesystem::path& path,
                              std::string_view bytes, OsError* error);

// Creates the directory and any missing parents; an existing directory is
// no error. Returns false and fills *error on failure.
[[nodiscard]] bool create_directories(const std::filesystem::path& path,
                                      OsError* error);

}  // namespace platform

#endif  // PLATFORM_FILE_H_
