/*
 * Checks who owns a sandbox directory and when it disappears: at scope end, during a failing
 * test's unwinding, on explicit release, or not at all once kept. Tests copy the path out first,
 * so they can look at the disk after the object has gone or given up ownership.
 */
#include "runner/golden/sandbox.h"

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "platform/temp_dir.h"
#include "runner/api/check.h"

namespace runner::golden {
namespace {

namespace fs = std::filesystem;

TEST(Sandbox, IsAFreshDirectoryRemovedWithItsContents) {
  fs::path path;
  {
    const Sandbox sandbox;
    path = sandbox.path();
    ASSERT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    EXPECT_EQ(path.parent_path(), platform::system_temp_dir());
    fs::create_directories(sandbox / "a" / "b");
    const Sandbox other;
    EXPECT_NE(other.path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(Sandbox, IsRemovedWhenTheTestFails) {
  fs::path path;
  try {
    const Sandbox sandbox;
    path = sandbox.path();
    // Throws, so the sandbox is destroyed before the handler runs.
    fail("a failed check");
  } catch (const TestFailure&) {
  }
  // Without this, a path that was never set would also pass the next check.
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST(Sandbox, AKeptSandboxStays) {
  fs::path path;
  {
    Sandbox sandbox;
    path = sandbox.path();
    sandbox.keep();
  }
  EXPECT_TRUE(fs::is_directory(path));
  // Nothing owns the kept directory any more, so the test removes it itself.
  platform::remove_tree(path);
}

TEST(Sandbox, MovingHandsTheDirectoryOn) {
  Sandbox first;
  const fs::path path = first.path();
  Sandbox second = std::move(first);
  // A moved-from sandbox owns nothing: its release removes nothing.
  // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_TRUE(first.path().empty());
  first.release();  // NOLINT(clang-analyzer-cplusplus.Move)
  EXPECT_TRUE(fs::is_directory(path));
  second.release();
  EXPECT_FALSE(fs::exists(path));
}

TEST(Sandbox, AParentThatIsNoDirectoryIsAnError) {
  const Sandbox sandbox;
  Sandbox made;
  platform::OsError error;
  // The parent was never created, so no directory can be made in it.
  EXPECT_FALSE(Sandbox::create_in(sandbox / "missing", &made, &error));
  EXPECT_NE(error.code, 0);
}

}  // namespace
}  // namespace runner::golden
