#include "vesk/fs.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "vesk/test_support.h"

namespace vesk {
namespace {

namespace stdfs = std::filesystem;
using support::ScopedTempDir;
using support::write_file;

// Making a home reports every directory that gained an entry, outermost
// first: the ones to flush before the new directories are durable.
TEST(FsTest, MakingDirectoriesNamesWhereEachNewOneWasMade) {
  const struct {
    const char* existing;  // made beforehand, "" for none
    const char* path;
    std::vector<const char*> made_in;  // "" is the temporary directory
  } kCases[] = {
      {"", "a/b/c", {"", "a", "a/b"}},
      {"a", "a/b/c", {"a", "a/b"}},
      {"a/b", "a/b/", {}},
      {"", "a/b/", {"", "a"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const ScopedTempDir dir;
    if (*c.existing != '\0') {
      stdfs::create_directories(dir.path() / c.existing);
    }
    std::vector<std::string> made_in = {"left over"};
    ASSERT_TRUE(fs::create_directories(dir.file(c.path), &made_in).ok());
    EXPECT_TRUE(stdfs::is_directory(dir.path() / c.path));
    ASSERT_EQ(made_in.size(), c.made_in.size());
    for (std::size_t i = 0; i < made_in.size(); ++i) {
      SCOPED_TRACE(made_in[i]);
      std::error_code ec;
      // The temporary directory itself without a trailing separator, which
      // wine's file system does not take for the same directory.
      const stdfs::path want =
          *c.made_in[i] == '\0' ? dir.path() : dir.path() / c.made_in[i];
      EXPECT_TRUE(
          stdfs::equivalent(platform::path_from_utf8(made_in[i]), want, ec));
    }
  }
}

TEST(FsTest, AFileInTheWayIsAnError) {
  const ScopedTempDir dir;
  write_file(dir.path() / "a", "not a directory");
  std::vector<std::string> made_in;
  EXPECT_FALSE(fs::create_directories(dir.file("a/b"), &made_in).ok());
  EXPECT_FALSE(stdfs::exists(dir.path() / "a" / "b"));
}

}  // namespace
}  // namespace vesk
