#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Sets variables for one test and removes them afterwards. The names are this
// file's own; each test binary process runs its tests one at a time, and
// changes the environment only while no other thread of its own runs (hence
// the NOLINTs: the check cannot see that).
class EnvTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& name : set_)
      ::unsetenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
  }
  void set(const std::string& name, const std::string& value) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    ASSERT_EQ(::setenv(name.c_str(), value.c_str(), 1), 0);
    set_.push_back(name);
  }

 private:
  std::vector<std::string> set_;
};

TEST_F(EnvTest, ReturnsOnlySetValidUtf8Values) {
  set("GOLDEN_T_ENV_PLAIN", "value with = sign");
  set("GOLDEN_T_ENV_EMPTY", "");
  set("GOLDEN_T_ENV_UTF8", "h\xC3\xA9");
  set("GOLDEN_T_ENV_BAD", "bad\xFF");
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  const Case kCases[] = {
      {"GOLDEN_T_ENV_PLAIN", "value with = sign"},
      {"GOLDEN_T_ENV_EMPTY", ""},
      {"GOLDEN_T_ENV_UTF8", "h\xC3\xA9"},
      {"GOLDEN_T_ENV_BAD", std::nullopt},
      {"GOLDEN_T_ENV_UNSET", std::nullopt},
      {"", std::nullopt},
      // Would match GOLDEN_T_ENV_PLAIN's "=" if handed to the C library.
      {"GOLDEN_T_ENV_PLAIN=value with ", std::nullopt},
  };
  const EnvReader reader = process_env();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get_env(c.name), c.want);
    EXPECT_EQ(reader(c.name), c.want);
  }
}

std::string current_os_name() {
  std::array<char, 64> buf{};
  EXPECT_EQ(::pthread_getname_np(::pthread_self(), buf.data(), buf.size()), 0);
  return buf.data();
}

TEST(ThreadTest, NamesAreCutToFifteenBytesOnASequenceBoundary) {
  struct Case {
    const char* name;
    std::string set;
    std::string want;
  };
  const Case kCases[] = {
      {"short", "golden_setup", "golden_setup"},
      {"exactly fifteen", "123456789012345", "123456789012345"},
      {"sixteen", "1234567890123456", "123456789012345"},
      {"long test name", "golden_deliver_roundtrip", "golden_deliver_"},
      // The euro sign takes bytes 15 to 17: all of it goes.
      {"split three-byte", "12345678901234\xE2\x82\xAC", "12345678901234"},
      {"sequence ending at fifteen",
       "123456789012\xE2\x82\xAC"
       "x",
       "123456789012\xE2\x82\xAC"},
      {"split four-byte", "1234567890123\xF0\x9F\x98\x80", "1234567890123"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string got;
    std::thread([&] {
      set_current_thread_name(c.set);
      got = current_os_name();
    }).join();
    EXPECT_EQ(got, c.want);
  }
}

TEST(ThreadTest, ThreadIdsAreTheKernelIds) {
  const std::uint64_t main_id = current_thread_id();
  // The kernel numbers a process's first thread with the process id; gtest
  // runs the test bodies on that thread.
  EXPECT_EQ(main_id, static_cast<std::uint64_t>(::getpid()));
  std::uint64_t other = 0;
  std::thread([&] { other = current_thread_id(); }).join();
  EXPECT_NE(other, 0U);
  EXPECT_NE(other, main_id);
}

TEST(ThreadTest, ProcessorCountIsAtLeastOne) {
  // Never more than the processors online, which hardware_concurrency counts.
  const unsigned count = logical_processor_count();
  EXPECT_GE(count, 1U);
  if (std::thread::hardware_concurrency() != 0) {
    EXPECT_LE(count, std::thread::hardware_concurrency());
  }
}

}  // namespace
}  // namespace platform
