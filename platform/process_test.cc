#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/stdio.h"

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

// Bytes of every value, NUL included, in a pattern that does not repeat
// with the pipe buffer size, so lost, repeated or reordered chunks show up.
std::string binary_pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return bytes;
}

class ProcessTest : public ::testing::Test {
 protected:
  // The runner ignores SIGPIPE process-wide; children must not notice.
  static void SetUpTestSuite() { ignore_sigpipe(); }

  static ProcessResult run_ok(const ProcessSpec& spec) {
    ProcessResult result;
    OsError error;
    EXPECT_TRUE(run_process(spec, &result, &error))
        << error.code << ": " << error.message;
    return result;
  }
};

TEST_F(ProcessTest, ChildResultsAreExact) {
  const std::string big_out(20 * kMiB, 'o');
  const std::string big_err(20 * kMiB, 'e');
  const std::string input = binary_pattern(4 * kMiB + 17);
  const std::string input_after_err = binary_pattern(8 * kMiB);
  struct Case {
    const char* name;
    ProcessSpec spec;
    int exit_code;
    const std::string* out;  // null: empty
    const std::string* err;
    std::string small_out = {};
    std::string small_err = {};
  };
  const Case kCases[] = {
      {"true", {"/bin/true", {}, {}, {}}, 0, nullptr, nullptr},
      {"false", {"/bin/false", {}, {}, {}}, 1, nullptr, nullptr},
      {"exit 255 through PATH",
       {"sh", {"-c", "exit 255"}, {}, {}},
       255,
       nullptr,
       nullptr},
      {"killed by a signal",
       {"sh", {"-c", "kill -9 $$"}, {}, {}},
       -1,
       nullptr,
       nullptr},
      {"both streams and status",
       {"sh", {"-c", "printf 'out\\n'; printf 'err' >&2; exit 3"}, {}, {}},
       3,
       nullptr,
       nullptr,
       "out\n",
       "err"},
      {"arguments arrive one by one",
       {"sh", {"-c", "printf '[%s]' \"$@\"", "sh", "a b", "", "'\"*"}, {}, {}},
       0,
       nullptr,
       nullptr,
       "[a b][]['\"*]"},
      // Writes both streams at the same time, far beyond the pipe buffers.
      {"20 MiB on each stream",
       {"sh",
        {"-c",
         "head -c 20971520 /dev/zero | tr '\\0' e >&2 & "
         "head -c 20971520 /dev/zero | tr '\\0' o; wait"},
        {},
        {}},
       0,
       &big_out,
       &big_err},
      {"stdin round trip", {"cat", {}, {}, input}, 0, &input, nullptr},
      // The child fills its stderr pipe long before it reads its input:
      // writing all input first would deadlock.
      {"writes much before reading",
       {"sh",
        {"-c", "head -c 20971520 /dev/zero | tr '\\0' e >&2; cat"},
        {},
        input_after_err},
       0,
       &input_after_err,
       &big_err},
      {"absent stdin is closed at once",
       {"cat", {}, {}, {}},
       0,
       nullptr,
       nullptr},
      // The child exits without reading; the rest of the input is dropped.
      {"stdin to a child that exited",
       {"/bin/true", {}, {}, binary_pattern(8 * kMiB)},
       0,
       nullptr,
       nullptr},
      // With SIGPIPE ignored in the child, `yes` would complain on stderr.
      {"child gets default SIGPIPE",
       {"sh", {"-c", "yes | head -c 2"}, {}, {}},
       0,
       nullptr,
       nullptr,
       "y\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = run_ok(c.spec);
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::string& want_out = c.out ? *c.out : c.small_out;
    const std::string& want_err = c.err ? *c.err : c.small_err;
    // Compare sizes first: a 20 MiB mismatch printed whole helps nobody.
    ASSERT_EQ(result.stdout_bytes.size(), want_out.size());
    EXPECT_TRUE(result.stdout_bytes == want_out);
    ASSERT_EQ(result.stderr_bytes.size(), want_err.size());
    EXPECT_TRUE(result.stderr_bytes == want_err) << result.stderr_bytes;
  }
}

TEST_F(ProcessTest, StartFailuresComeBackAsErrors) {
  struct Case {
    const char* name;
    ProcessSpec spec;
    int code;
  };
  const Case kCases[] = {
      {"not on PATH", {"golden-no-such-program-7f3a", {}, {}, {}}, ENOENT},
      {"no such path", {"/nonexistent/dir/prog", {}, {}, {}}, ENOENT},
      {"empty program", {"", {}, {}, {}}, ENOENT},
      {"not executable", {"/etc/passwd", {}, {}, {}}, EACCES},
      {"NUL in an argument",
       {"/bin/true", {std::string("a\0b", 3)}, {}, {}},
       EINVAL},
      {"'=' in a variable name", {"/bin/true", {}, {{"A=B", "x"}}, {}}, EINVAL},
      {"empty variable name", {"/bin/true", {}, {{"", "x"}}, {}}, EINVAL},
      {"NUL in a value",
       {"/bin/true", {}, {{"A", std::string("x\0y", 3)}}, {}},
       EINVAL},
      {"'=' in a removed name", {"/bin/true", {}, {}, {}, {"A=B"}}, EINVAL},
      {"empty removed name", {"/bin/true", {}, {}, {}, {""}}, EINVAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProcessResult result;
    result.exit_code = 42;
    OsError error;
    ASSERT_FALSE(run_process(c.spec, &result, &error));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.category, "os");
    EXPECT_EQ(error.message, os_error_from_errno(c.code).message);
    EXPECT_EQ(result.exit_code, 42) << "result must stay untouched";
  }
}

TEST(OsErrorTest, CarriesCodeCategoryAndSystemText) {
  const OsError error = os_error_from_errno(ENOENT);
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_EQ(error.category, "os");
  EXPECT_EQ(error.message, "No such file or directory");
  EXPECT_FALSE(os_error_from_errno(99999).message.empty());
}

std::vector<std::string> split_nul(const std::string& bytes) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\0', start);
    entries.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

// The parent's environment, "NAME=value" entries, without `left_out`.
std::multiset<std::string> own_environment_without(
    const std::set<std::string>& left_out) {
  std::multiset<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    if (left_out.count(text.substr(0, text.find('='))) == 0) {
      entries.insert(text);
    }
  }
  return entries;
}

TEST_F(ProcessTest, RemovedVariablesDoNotReachTheChild) {
  // Set while this test runs no other thread, removed once the child ended.
  const char* const kParentVariables[] = {"GOLDEN_T_GONE", "GOLDEN_T_BACK",
                                          "GOLDEN_T_CASE"};
  for (const char* name : kParentVariables) {
    ASSERT_EQ(::setenv(name, "parent", 1), 0);  // NOLINT(concurrency-mt-unsafe)
  }
  ProcessSpec spec;
  spec.program = "/usr/bin/env";
  spec.args = {"-0"};
  // Names are exact on Linux: "golden_t_case" is another variable. An
  // addition of a removed name sets it anew; a name that is not set is no
  // error. PATH goes too: the program was found with ours.
  spec.env_removals = {"GOLDEN_T_GONE", "GOLDEN_T_BACK", "golden_t_case",
                       "GOLDEN_T_NEVER_SET", "PATH"};
  spec.env_additions = {{"GOLDEN_T_BACK", "child"}};
  const ProcessResult result = run_ok(spec);
  std::multiset<std::string> want =
      own_environment_without({"GOLDEN_T_GONE", "GOLDEN_T_BACK", "PATH"});
  want.insert("GOLDEN_T_BACK=child");
  for (const char* name : kParentVariables) {
    ::unsetenv(name);  // NOLINT(concurrency-mt-unsafe)
  }
  ASSERT_EQ(result.exit_code, 0) << result.stderr_bytes;
  const std::vector<std::string> got = split_nul(result.stdout_bytes);
  EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), want);
}

TEST_F(ProcessTest, ChildSeesInheritedEnvironmentWithAdditions) {
  ProcessSpec spec;
  spec.program = "/usr/bin/env";
  spec.args = {"-0"};
  // PATH is replaced for the child only; the program was found with ours.
  spec.env_additions = {{"GOLDEN_T_ADDED", "first"},
                        {"PATH", "/replaced"},
                        {"GOLDEN_T_MULTI", "line one\nline two"},
                        {"GOLDEN_T_ADDED", "last=wins"}};
  const ProcessResult result = run_ok(spec);
  ASSERT_EQ(result.exit_code, 0) << result.stderr_bytes;
  const std::vector<std::string> got = split_nul(result.stdout_bytes);

  std::multiset<std::string> want =
      own_environment_without({"PATH", "GOLDEN_T_ADDED", "GOLDEN_T_MULTI"});
  want.insert("PATH=/replaced");
  want.insert("GOLDEN_T_MULTI=line one\nline two");
  want.insert("GOLDEN_T_ADDED=last=wins");
  EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()), want);
}

// The child's descriptors, "number target" per line, as the child sees them.
std::vector<std::pair<int, std::string>> child_descriptors() {
  ProcessSpec spec;
  spec.program = "find";
  spec.args = {"/proc/self/fd", "-mindepth", "1", "-maxdepth", "1",
               "-printf",       "%f %l\\n"};
  ProcessResult result;
  OsError error;
  EXPECT_TRUE(run_process(spec, &result, &error)) << error.message;
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  std::vector<std::pair<int, std::string>> fds;
  std::istringstream lines(result.stdout_bytes);
  int fd = -1;
  std::string target;
  while (lines >> fd >> target)
    fds.emplace_back(fd, target);
  return fds;
}

void expect_only_standard_pipes(
    const std::vector<std::pair<int, std::string>>& fds) {
  std::set<int> numbers;
  for (const auto& [fd, target] : fds) {
    SCOPED_TRACE("fd " + std::to_string(fd) + " -> " + target);
    numbers.insert(fd);
    if (fd <= 2) {
      EXPECT_EQ(target.rfind("pipe:", 0), 0U);
    } else {
      // Only what `find` itself opens: the directory it lists and the
      // working directory it returns to.
      EXPECT_TRUE(target.rfind("/proc/", 0) == 0 ||
                  target == std::filesystem::current_path().native());
    }
  }
  EXPECT_TRUE(numbers.count(0) == 1 && numbers.count(1) == 1 &&
              numbers.count(2) == 1);
}

TEST_F(ProcessTest, NoParentDescriptorReachesTheChild) {
  // Opened the way a std::ofstream opens: without close-on-exec.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // Other threads hold their own pipes open while they spawn.
  std::vector<std::thread> threads;
  std::vector<std::vector<std::pair<int, std::string>>> seen(4);
  threads.reserve(seen.size());
  for (auto& fds : seen) {
    threads.emplace_back([&fds] { fds = child_descriptors(); });
  }
  for (std::thread& t : threads)
    t.join();
  ::close(leaky);
  for (const auto& fds : seen)
    expect_only_standard_pipes(fds);
}

TEST_F(ProcessTest, ManyThreadsGetTheirOwnResults) {
  constexpr int kThreads = 8;
  constexpr int kRunsEach = 5;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(kThreads, 0);
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int run = 0; run < kRunsEach; ++run) {
        const std::string id = std::to_string(t) + "-" + std::to_string(run);
        ProcessSpec spec;
        spec.program = "sh";
        spec.args = {"-c", "cat; printf %s \"$GOLDEN_T_ID\" >&2; exit $1", "sh",
                     std::to_string(t)};
        spec.env_additions = {{"GOLDEN_T_ID", id}};
        spec.stdin_bytes = "in " + id;
        ProcessResult result;
        OsError error;
        if (!run_process(spec, &result, &error) || result.exit_code != t ||
            result.stdout_bytes != "in " + id || result.stderr_bytes != id) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace platform
