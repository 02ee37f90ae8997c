// Test support: a fresh directory under the system temporary directory,
// removed with its contents when the test ends.
#ifndef RUNNER_CONSOLE_SCOPED_TEMP_DIR_H_
#define RUNNER_CONSOLE_SCOPED_TEMP_DIR_H_

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace runner {

class ScopedTempDir {
 public:
  ScopedTempDir() {
    platform::OsError error;
    EXPECT_TRUE(platform::create_unique_dir(platform::system_temp_dir(), ".tmp",
                                            &path_, &error))
        << error.message;
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() { platform::remove_tree(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace runner

#endif  // RUNNER_CONSOLE_SCOPED_TEMP_DIR_H_
