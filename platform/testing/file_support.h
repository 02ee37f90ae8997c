// Test support for every test binary: a scratch directory that removes
// itself, and whole-file reads and writes that fail the current test when the
// operating system refuses them.
#ifndef PLATFORM_TESTING_FILE_SUPPORT_H_
#define PLATFORM_TESTING_FILE_SUPPORT_H_

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/temp_dir.h"

namespace platform::support {

// A fresh directory under the system temporary directory, removed with its
// contents when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    platform::OsError error;
    if (!platform::create_unique_dir(platform::system_temp_dir(), ".tmp",
                                     &path_, &error)) {
      ADD_FAILURE() << "cannot create a temporary directory: " << error.message;
    }
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ScopedTempDir(ScopedTempDir&&) = delete;
  ScopedTempDir& operator=(ScopedTempDir&&) = delete;
  ~ScopedTempDir() { platform::remove_tree(path_); }

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as UTF-8 text.
  std::string file(std::string_view name) const {
    return platform::path_to_utf8(path_ / platform::path_from_utf8(name));
  }

 private:
  std::filesystem::path path_;
};

// The whole file; a failure to read it fails the test and gives "".
inline std::string read_file(const std::filesystem::path& path) {
  std::string bytes;
  platform::OsError error;
  EXPECT_TRUE(platform::read_file(path, &bytes, &error))
      << path << ": " << error.message;
  return bytes;
}

// Creates or truncates the file with `bytes`; a failure is fatal to the test
// (ASSERT_NO_FATAL_FAILURE stops the caller).
inline void write_file(const std::filesystem::path& path,
                       std::string_view bytes) {
  platform::OsError error;
  ASSERT_TRUE(platform::write_file(path, bytes, &error))
      << path << ": " << error.message;
}

}  // namespace platform::support

#endif  // PLATFORM_TESTING_FILE_SUPPORT_H_
