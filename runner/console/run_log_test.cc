/*
 * Checks the run log through real files: the exact text of result and listing lines, the emptying
 * of an existing file, and the errors for an unusable path or a full device. The tests open a log
 * with open_run_log, then compare the file's bytes or the returned status with what is expected.
 * Where a ScopedTempDir is used it is declared before the log, so the log is destroyed first.
 */
#include "runner/console/run_log.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/testing/file_support.h"
#include "runner/testing/catalogue_entries.h"

namespace runner {
namespace {

using std::chrono::milliseconds;

using platform::support::read_file;
using platform::support::ScopedTempDir;
using support::integration_test;

// The two ignored descriptors share a name and differ only in the message, so their expected lines
// show what the message alone adds.
TEST(RunLog, ResultLinesPerOutcome) {
  TestDescriptor with_reason = integration_test("golden_skip");
  with_reason.ignore = true;
  with_reason.set_ignore_message("needs a network");
  TestDescriptor without_reason = integration_test("golden_skip");
  without_reason.ignore = true;
  // A duration of 731 ms is expected as "<0.731s>" and one of 2 s as "<2.000s>", with three
  // decimals; nullopt leaves that part out. The failed_with row keeps the line break inside its
  // message, so this one result takes up two lines of the file.
  const struct {
    TestDescriptor descriptor;
    TestOutcome outcome;
    std::optional<Duration> duration;
    std::string line;
  } kCases[] = {
      {integration_test("golden_setup"), TestOutcome::ok(), std::nullopt,
       "ok golden_setup\n"},
      {integration_test("golden_setup"), TestOutcome::ok(), milliseconds(731),
       "ok golden_setup <0.731s>\n"},
      {integration_test("golden_send"), TestOutcome::failed(), std::nullopt,
       "failed golden_send\n"},
      {integration_test("golden_send"), TestOutcome::failed(),
       std::chrono::seconds(2), "failed golden_send <2.000s>\n"},
      {integration_test("golden_recv"),
       TestOutcome::failed_with("panic did not contain expected string\n"
                                " expected substring: \"x\""),
       std::nullopt,
       "failed: panic did not contain expected string\n expected "
       "substring: \"x\" golden_recv\n"},
      {with_reason, TestOutcome::ignored(), std::nullopt,
       "ignored: needs a network golden_skip\n"},
      {without_reason, TestOutcome::ignored(), std::nullopt,
       "ignored golden_skip\n"},
      {integration_test("golden_slow"), TestOutcome::time_limit_exceeded(),
       milliseconds(1000),
       "failed (time limit exceeded) golden_slow <1.000s>\n"},
  };
  ScopedTempDir dir;
  const std::string path = dir.file("run.log");
  std::unique_ptr<RunLog> log;
  ASSERT_TRUE(open_run_log(path, &log).ok());
  ASSERT_NE(log, nullptr);
  // Grows with each case, so every comparison covers the whole file and would also notice a change
  // to an earlier line.
  std::string expected;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(log_result(*log, c.descriptor, c.outcome, c.duration).ok());
    expected += c.line;
    // Unbuffered: each line is in the file as soon as it is logged.
    EXPECT_EQ(read_file(path), expected);
  }
  // Destroying the log must neither add nor lose bytes, so the same text is expected once more.
  log.reset();
  EXPECT_EQ(read_file(path), expected);
}

// A listing line holds only the kind word and the name. The second descriptor is ignored and has a
// message, and neither may leave a trace in the file.
TEST(RunLog, ListingLines) {
  ScopedTempDir dir;
  const std::string path = dir.file("list.log");
  std::unique_ptr<RunLog> log;
  ASSERT_TRUE(open_run_log(path, &log).ok());
  TestDescriptor ignored = integration_test("golden_b");
  ignored.ignore = true;
  ignored.set_ignore_message("not shown in a listing");
  ASSERT_TRUE(log_listed(*log, "test", integration_test("golden_a")).ok());
  ASSERT_TRUE(log_listed(*log, "test", ignored).ok());
  log.reset();
  EXPECT_EQ(read_file(path), "test golden_a\ntest golden_b\n");
}

// The file is read once before anything is logged, which shows that opening alone empties it, and
// again after one line to show that writing starts from the beginning.
TEST(RunLog, ExistingFileIsEmptiedOnOpen) {
  ScopedTempDir dir;
  const std::string path = dir.file("old.log");
  platform::OsError error;
  ASSERT_TRUE(platform::write_file(path, "an old run\nof two lines\n", &error));
  std::unique_ptr<RunLog> log;
  ASSERT_TRUE(open_run_log(path, &log).ok());
  EXPECT_EQ(read_file(path), "");
  ASSERT_TRUE(log_result(*log, integration_test("golden_a"), TestOutcome::ok(),
                         std::nullopt)
                  .ok());
  log.reset();
  EXPECT_EQ(read_file(path), "ok golden_a\n");
}

// The parent directory was never created, so opening fails with ENOENT. The pointer must still be
// null, because open_run_log assigns it only on success.
TEST(RunLog, PathInMissingDirectoryIsNotFound) {
  ScopedTempDir dir;
  std::unique_ptr<RunLog> log;
  const IoStatus status = open_run_log(dir.file("missing/run.log"), &log);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::NotFound);
  EXPECT_EQ(status.error().os_code, ENOENT);
  EXPECT_EQ(log, nullptr);
}

// The path ends in "." and so names the directory itself, which cannot be opened for writing.
TEST(RunLog, DirectoryAsPathIsAnError) {
  ScopedTempDir dir;
  std::unique_ptr<RunLog> log;
  const IoStatus status = open_run_log(dir.file("."), &log);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().os_code, EISDIR);
}

// /dev/full can be opened but refuses each write with ENOSPC, so the open succeeds and the error
// first shows in log_result. Systems without the device skip the test.
TEST(RunLog, WriteToFullDeviceIsStorageFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::unique_ptr<RunLog> log;
  ASSERT_TRUE(open_run_log("/dev/full", &log).ok());
  const IoStatus status = log_result(*log, integration_test("golden_a"),
                                     TestOutcome::ok(), std::nullopt);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::StorageFull);
  EXPECT_EQ(status.error().os_code, ENOSPC);
  // The same log is used again after the failed write: log_listed must report the error for
  // itself.
  const IoStatus listed =
      log_listed(*log, "test", integration_test("golden_a"));
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind, IoErrorKind::StorageFull);
}

}  // namespace
}  // namespace runner
