// Uniquely named scratch directories under the system temporary directory.
#ifndef PLATFORM_TEMP_DIR_H_
#define PLATFORM_TEMP_DIR_H_

#include <filesystem>
#include <string>

#include "platform/os_error.h"

namespace platform {

// The system temporary directory (honours TMPDIR). Empty when that names no
// directory; create_unique_dir then fails with ENOENT.
std::filesystem::path system_temp_dir();

// Creates a new, empty directory named `prefix` plus 6 characters from
// A-Z a-z 0-9 under `parent`, never reusing an existing name. Returns false
// and fills *error on failure.
[[nodiscard]] bool create_unique_dir(const std::filesystem::path& parent,
                                     const std::string& prefix,
                                     std::filesystem::path* created,
                                     OsError* error);

// Removes a directory tree; every error is ignored.
void remove_tree(const std::filesystem::path& path) noexcept;

}  // namespace platform

#endif  // PLATFORM_TEMP_DIR_H_
