/*
 * Checks the temporary directory functions against the real file system: names, error codes and
 * removal. Each test gets a fresh root_, made by create_unique_dir and deleted by remove_tree, so
 * the fixture itself depends on the code under test.
 */
#include "platform/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A parent directory of its own, so tests running side by side never see
// each other's entries.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsError error;
    ASSERT_TRUE(
        create_unique_dir(system_temp_dir(), "platform_test_", &root_, &error))
        << error.message;
  }
  // Runs even after a fatal failure in SetUp; root_ is then empty, a case
  // RemoveTreeIgnoresMissingPaths covers.
  void TearDown() override { remove_tree(root_); }

  fs::path root_;
};

TEST_F(TempDirTest, SystemTempDirIsAnAbsoluteDirectory) {
  const fs::path dir = system_temp_dir();
  EXPECT_TRUE(dir.is_absolute()) << dir;
  EXPECT_TRUE(fs::is_directory(dir)) << dir;
}

TEST_F(TempDirTest, UnusableTmpdirGivesNoDirectoryAndCreationFails) {
  const fs::path file = root_ / "not_a_dir";
  std::ofstream(file) << "x";
  // The test changes the environment while no other thread of its own runs.
  // NOLINTBEGIN(concurrency-mt-unsafe)
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards old is only
  // compared with null, to tell an unset variable from an empty one.
  const std::string saved = old != nullptr ? old : "";
  ASSERT_EQ(::setenv("TMPDIR", file.c_str(), 1), 0);
  // The checks on dir wait until TMPDIR is restored, so a failing one cannot leave the changed
  // value to later tests.
  const fs::path dir = system_temp_dir();
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // NOLINTEND(concurrency-mt-unsafe)
  EXPECT_TRUE(dir.empty()) << dir;
  fs::path created;
  OsError error;
  // The empty path goes straight from one function into the other, as a caller would pass it, and
  // comes back as ENOENT.
  EXPECT_FALSE(create_unique_dir(dir, ".tmp", &created, &error));
  EXPECT_EQ(error.code, ENOENT);
}

TEST_F(TempDirTest, NamesAreUniqueAndFollowThePattern) {
  // regex_match must cover the whole name, so a seventh random character would fail as well as a
  // missing one.
  const std::regex pattern(R"(\.tmp[A-Za-z0-9]{6})");
  std::set<std::string> names;
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    fs::path created;
    OsError error;
    ASSERT_TRUE(create_unique_dir(root_, ".tmp", &created, &error))
        << error.message;
    EXPECT_EQ(created.parent_path(), root_);
    const std::string name = created.filename().string();
    EXPECT_TRUE(std::regex_match(name, pattern)) << name;
    EXPECT_TRUE(fs::is_directory(created));
    EXPECT_TRUE(fs::is_empty(created));
    names.insert(name);
  }
  // The set drops duplicates, so one repeated name would leave 199 entries.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount));
}

TEST_F(TempDirTest, BadRequestsFailWithAnError) {
  struct Case {
    const char* name;
    fs::path parent;
    std::string prefix;
    int code;
  };
  // The explicit length 5 keeps the embedded NUL; built from the bare literal, the prefix would
  // end at ".t" and be valid.
  const Case kCases[] = {
      {"missing parent", root_ / "missing", ".tmp", ENOENT},
      {"parent is a file", root_ / "file", ".tmp", ENOTDIR},
      {"slash in prefix", root_, "sub/.tmp", EINVAL},
      {"NUL in prefix", root_, std::string(".t\0mp", 5), EINVAL},
  };
  // Must exist before the loop, or the second case would give ENOENT instead of ENOTDIR.
  std::ofstream(root_ / "file") << "x";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A marker value that shows a failed call leaves *created alone.
    fs::path created = "untouched";
    OsError error;
    EXPECT_FALSE(create_unique_dir(c.parent, c.prefix, &created, &error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.category, "os");
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(created, "untouched");
  }
}

TEST_F(TempDirTest, RemoveTreeDeletesEverythingBelow) {
  const fs::path tree = root_ / "tree";
  fs::create_directories(tree / "a" / "b");
  std::ofstream(tree / "a" / "b" / "file") << "data";
  std::ofstream(tree / "top") << "data";
  // The link leads to the tree's own parent, so a removal that followed links would delete root_
  // too.
  fs::create_symlink(root_, tree / "link_to_root");

  remove_tree(tree);
  EXPECT_FALSE(fs::exists(tree));
  // The symlink went, not what it pointed at.
  EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(TempDirTest, RemoveTreeIgnoresMissingPaths) {
  remove_tree(root_ / "never-created");
  remove_tree(fs::path());
  EXPECT_TRUE(fs::is_directory(root_));
}

}  // namespace
}  // namespace platform
