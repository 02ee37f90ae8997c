/*
 * Checks that success is kept apart from both the text and the error code: a failure with an empty
 * message or a code of 0 is still a failure. The other tests follow the message and the errno
 * value through os_failure and with_context.
 */
#include "vesk/status.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Whether something worked never depends on what its message says.
TEST(StatusTest, AFailureIsAFailureWhateverItsText) {
  const Status silent = Status::failure("");
  EXPECT_FALSE(silent.ok());
  EXPECT_EQ(silent.os_error(), 0);
  EXPECT_TRUE(Status::success().ok());
  EXPECT_EQ(Status::success().message(), "");
}

// Some Windows calls fail with no last error set: that is still a failure.
TEST(StatusTest, ACallThatFailedWithoutACodeStillFailed) {
  const OsResult failed = OsResult::failure(0);
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.code(), EIO);
  EXPECT_FALSE(Status::os_failure("cannot flush x", failed).ok());
}

TEST(StatusTest, ContextGoesBeforeTheMessageAndKeepsTheErrno) {
  // This form of failure takes the caller's words alone and adds no system text, so the full
  // message can be compared below.
  const Status inner =
      Status::failure("it cannot be inspected", OsResult::failure(EACCES));
  const Status outer = inner.with_context("refusing to use /h");
  EXPECT_FALSE(outer.ok());
  EXPECT_EQ(outer.message(), "refusing to use /h: it cannot be inspected");
  EXPECT_EQ(outer.os_error(), EACCES);
  EXPECT_TRUE(Status::success().with_context("refusing to use /h").ok());
}

TEST(StatusTest, AnOsFailureSaysWhatWasBeingDoneAndKeepsTheErrno) {
  const Status status =
      Status::os_failure("cannot flush x", OsResult::failure(ENOSPC));
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.os_error(), ENOSPC);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The system's own text in the middle differs between platforms and is left unchecked.
  EXPECT_EQ(status.message().rfind("cannot flush x: ", 0), 0U)
      << status.message();
  EXPECT_NE(status.message().find(" (os error " + std::to_string(ENOSPC) + ")"),
            std::string::npos)
      << status.message();
}

}  // namespace
}  // namespace vesk
