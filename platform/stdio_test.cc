#include "platform/stdio.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

// Points the process's standard error at a fresh pipe for one test and puts
// the real one back afterwards.
class StderrToPipe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ignore_sigpipe(); }

  void SetUp() override {
    saved_ = ::dup(STDERR_FILENO);
    ASSERT_GE(saved_, 0);
    std::array<int, 2> fds{};
    ASSERT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
    read_end_ = fds[0];
    ASSERT_GE(::dup2(fds[1], STDERR_FILENO), 0);
    ::close(fds[1]);
  }
  void TearDown() override {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    if (read_end_ >= 0) ::close(read_end_);
  }

  std::string drain() {
    std::string bytes;
    std::array<char, 4096> buf{};
    ssize_t n = 0;
    while ((n = ::read(read_end_, buf.data(), buf.size())) > 0) {
      bytes.append(buf.data(), static_cast<std::size_t>(n));
    }
    return bytes;
  }

  int saved_ = -1;
  int read_end_ = -1;
};

TEST_F(StderrToPipe, WritesEverythingEvenWhenThePipeIsNonBlocking) {
  // Far beyond the pipe's capacity, so the writer meets a full pipe (EAGAIN
  // in non-blocking mode) many times while the reader drains it.
  std::string bytes(std::size_t{4} * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i % 253);
  }
  ASSERT_EQ(::fcntl(STDERR_FILENO, F_SETFL,
                    ::fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK),
            0);
  std::string got;
  std::thread reader([&] { got = drain(); });
  OsError error;
  const bool ok = write_all(StdStream::Err, bytes, &error);
  // End of stream for the reader: only fd 2 still holds the write end.
  ::dup2(saved_, STDERR_FILENO);
  reader.join();
  EXPECT_TRUE(ok) << error.message;
  ASSERT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

TEST_F(StderrToPipe, ClosedReaderIsABrokenPipeError) {
  ::close(read_end_);
  read_end_ = -1;
  OsError error;
  EXPECT_FALSE(write_all(StdStream::Err, "lost", &error));
  EXPECT_EQ(error.code, EPIPE);
  EXPECT_EQ(error.category, "os");
}

}  // namespace
}  // namespace platform
