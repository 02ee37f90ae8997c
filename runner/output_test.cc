#include "runner/output.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/testing/fake_outputs.h"

namespace runner {
namespace {

using support::RecordingOutput;
using Writes = std::vector<std::string>;

TEST(HeldOutput, PiecesGoOutTogetherAtFlush) {
  RecordingOutput target;
  HeldOutput out(target);
  EXPECT_TRUE(out.write("test a ... ").ok());
  EXPECT_TRUE(out.write("ok").ok());
  EXPECT_EQ(out.held_size(), 13U);
  EXPECT_TRUE(target.writes.empty());
  EXPECT_TRUE(out.write("\n").ok());
  EXPECT_TRUE(out.flush().ok());
  EXPECT_TRUE(out.flush().ok());  // nothing held: no empty write
  EXPECT_EQ(target.writes, Writes{"test a ... ok\n"});
  // A held output in front of another must not make that one write.
  EXPECT_EQ(target.flushes, 0);
  EXPECT_EQ(out.held_size(), 0U);
}

// A long piece is not copied, and nothing overtakes what was held before it.
TEST(HeldOutput, LongPiecePassesThroughInOrder) {
  RecordingOutput target;
  HeldOutput out(target, 8);
  EXPECT_TRUE(out.write("short").ok());
  EXPECT_TRUE(out.write("long piece").ok());
  EXPECT_TRUE(out.write("tail").ok());
  EXPECT_TRUE(out.flush().ok());
  EXPECT_EQ(target.writes, (Writes{"short", "long piece", "tail"}));
}

// A failed write is reported once; the bytes are let go, so a later flush
// does not repeat them.
TEST(HeldOutput, FailedFlushReportsAndLetsGo) {
  RecordingOutput target;
  target.fail_at = 0;
  HeldOutput out(target);
  EXPECT_TRUE(out.write("lost").ok());
  const IoStatus status = out.flush();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
  EXPECT_EQ(out.held_size(), 0U);
  target.fail_at = -1;
  EXPECT_TRUE(out.flush().ok());
  EXPECT_TRUE(target.writes.empty());
}

}  // namespace
}  // namespace runner
