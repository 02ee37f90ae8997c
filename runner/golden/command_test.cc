/*
 * Runs real child processes and checks what Command passes to them and brings back. Most cases
 * start a fake tool whose arguments form a small script, carried out from left to right, such as
 * writing text, sleeping or exiting with a code. The cases cover the environment, the streams and
 * exit status, the working directory, a failed start and the time limit. Several of them depend on
 * real time, so their delays are chosen far apart.
 */
#include "runner/golden/command.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "runner/api/check.h"
#include "runner/golden/sandbox.h"

namespace runner::golden {
namespace {

Command fake_tool() {
  return Command(FAKE_TOOL);
}

// What the fake tool reports for each variable named, one line each.
std::string env_report(Command command,
                       std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    // Each name becomes a pair of arguments, so PATH and GIVEN give "env PATH env GIVEN". The
    // command was taken by value, so the caller's copy keeps its own arguments.
    command.arg("env").arg(std::string(name));
  }
  const CommandResult result = command.run();
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  return result.stdout_bytes;
}

TEST(Command, TheEnvironmentHoldsOnlyWhatIsGivenOrInherited) {
  const std::optional<std::string> path = platform::get_env("PATH");
  ASSERT_TRUE(path.has_value()) << "the test needs PATH set";
  const std::string inherited_path = "PATH=" + *path + "\n";
  // Each row asks for the same three variables. The inherited row also names a variable expected
  // to be unset in the test's environment, to show that it stays unset in the child and does not
  // turn up empty. The row where the given value wins calls env() before inherit(), so a result
  // that merely followed call order would be wrong.
  const struct {
    const char* label;
    Command command;
    std::string expected;
  } kCases[] = {
      {"nothing asked", fake_tool(),
       "PATH unset\nGIVEN unset\nGOLDEN_NEVER_SET_7Q unset\n"},
      {"given", fake_tool().env("GIVEN", "x y"),
       "PATH unset\nGIVEN=x y\nGOLDEN_NEVER_SET_7Q unset\n"},
      {"inherited", fake_tool().inherit("PATH").inherit("GOLDEN_NEVER_SET_7Q"),
       inherited_path + "GIVEN unset\nGOLDEN_NEVER_SET_7Q unset\n"},
      {"given wins over inherited",
       fake_tool().env("PATH", "mine").inherit("PATH"),
       "PATH=mine\nGIVEN unset\nGOLDEN_NEVER_SET_7Q unset\n"},
      {"inherit all", fake_tool().inherit_all().env("GIVEN", "1"),
       inherited_path + "GIVEN=1\nGOLDEN_NEVER_SET_7Q unset\n"},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(env_report(row.command, {"PATH", "GIVEN", "GOLDEN_NEVER_SET_7Q"}),
              row.expected);
  }
}

// The script copies standard input to standard output, writes "oops" to standard error and exits
// with 3, so each captured field has a value that could not come from another.
TEST(Command, InputOutputAndStatusAreCaptured) {
  const CommandResult result = fake_tool()
                                   .args({"cat", "err", "oops", "exit", "3"})
                                   .stdin_text("line one\nline two\n")
                                   .run();
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.stdout_bytes, "line one\nline two\n");
  EXPECT_EQ(result.stderr_bytes, "oops");
  EXPECT_FALSE(result.timed_out);
}

TEST(Command, RunsInTheWorkingDirectoryGiven) {
  const Sandbox directory;
  const CommandResult result = fake_tool()
                                   .args({"touch", "made-here"})
                                   .working_directory(directory.path())
                                   .run();
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  // The tool was given a relative name, so the file can only be here if the child really ran in
  // that directory.
  EXPECT_TRUE(std::filesystem::exists(directory / "made-here"));
}

TEST(Command, AProgramThatCannotStartFailsTheTest) {
  std::string message;
  try {
    (void)Command("/nonexistent/program").run();
  } catch (const TestFailure& failure) {
    message = failure.message();
  }
  // rfind with position 0 tests for a prefix; the rest of the message is the system's own text and
  // differs between platforms. If nothing was thrown, the message is still empty and the check
  // fails.
  EXPECT_EQ(message.rfind("cannot start /nonexistent/program: ", 0), 0u)
      << message;

  CommandResult result;
  platform::OsError error;
  EXPECT_FALSE(Command("/nonexistent/program").try_run(&result, &error));
  EXPECT_NE(error.code, 0);
}

// The sleep of 60 seconds is far beyond the limit of 300 ms. Text written before it must survive
// the forced end, and "after" must never appear.
TEST(Command, AProgramOverItsTimeLimitIsEndedWithWhatItWrote) {
  const CommandResult result =
      fake_tool()
          .args({"out", "before", "sleep", "60000", "out", "after"})
          .time_limit(std::chrono::milliseconds(300))
          .run();
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.stdout_bytes, "before");
}

// The limit is far above the 10 ms sleep, so a slow machine does not make this fail.
TEST(Command, AProgramWithinItsTimeLimitIsNotEnded) {
  const CommandResult result = fake_tool()
                                   .args({"sleep", "10", "out", "done"})
                                   .time_limit(std::chrono::seconds(60))
                                   .run();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_bytes, "done");
}

TEST(Command, TheTimeLimitEndsWhatTheProgramStarted) {
  // The tool starts a copy of itself that would leave a file a second later,
  // then waits: ending only the tool would leave the copy to write it.
  const Sandbox directory;
  // The 4 says how many of the following arguments go to the copy: "sleep 1000 touch late". The
  // final sleep belongs to the tool itself.
  const CommandResult result = fake_tool()
                                   .args({"spawn", "4", "sleep", "1000",
                                          "touch", "late", "sleep", "60000"})
                                   .working_directory(directory.path())
                                   .time_limit(std::chrono::milliseconds(500))
                                   .run();
  EXPECT_TRUE(result.timed_out);
  // The limit strikes at about 500 ms and the copy would write at about 1000 ms. Waiting until
  // about 2000 ms gives a surviving copy ample time to leave its file, so the absence below means
  // something.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(directory / "late"));
}

#ifndef _WIN32
// The shell closes both output streams and then sleeps, so a reader sees the end of output at once
// while the process lives on. The limit therefore has to cover the wait for the exit as well as
// the reading. The exit code is -1 because a signal ended the program.
TEST(Command, TheTimeLimitHoldsForAProgramThatClosedItsOutput) {
  const CommandResult result = Command("/bin/sh")
                                   .args({"-c", "exec >&- 2>&-; sleep 60"})
                                   .time_limit(std::chrono::milliseconds(300))
                                   .run();
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.exit_code, -1);
}
#endif

}  // namespace
}  // namespace runner::golden
