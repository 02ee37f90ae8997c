// The golden suite's GoogleTest peer: the same nine cases with the same tool
// invocations, sandbox homes and golden files, as one GoogleTest suite that
// runs them one after another.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/golden_files.h"
#include "tests/sandbox_home.h"
#include "tests/tool_command.h"

namespace {

// Runs the tool once per table row in a sandbox home of its own and compares the result with the
// golden files. A row flows from kCases through GetParam into the test body, which sets up a perch
// if the row names one, runs the tool directly or through a shell line, and then checks exit code,
// standard output, standard error markers and the created file. The perch has to exist before the
// main run and is stopped after the checks.
std::filesystem::path project_root() {
  return BENCH_GOLDEN_ROOT;
}

std::filesystem::path tool() {
  return golden::default_tool_path(project_root());
}

// Every field is written in every row: the tool's arguments, or the shell
// line that runs it; the markers expected in standard error; a perch set up
// before and stopped after; whether standard output is compared with the
// golden file; a file that must exist in the home afterwards.
struct GoldenCase {
  // Doubles as the test's name suffix and the stem of its golden files: "setup" reads
  // setup.exitcode. It must therefore be unique, and GoogleTest accepts only letters, digits and
  // underscores in it.
  const char* name;
  std::vector<std::string> args;
  // When this is set, args is ignored.
  const char* shell_line;
  // Each marker is searched for as a substring, in no particular order; an empty list leaves
  // standard error unchecked.
  std::vector<std::string> markers;
  const char* perch;
  bool compare_stdout;
  // Relative to the sandbox home.
  const char* made_file;
};

const GoldenCase kCases[] = {
    {"cleanup_session_empty",
     {"cleanup-session"},
     nullptr,
     {},
     nullptr,
     false,
     nullptr},
    {"deliver",
     {},
     "echo 'hello world' | {P} deliver recvr senderid",
     {"SENT:recvr"},
     "recvr",
     false,
     nullptr},
    {"deliver_no_target",
     {},
     "echo 'msg' | {P} deliver nosuchid fromid",
     {"NO_PERCH:nosuchid"},
     nullptr,
     false,
     nullptr},
    {"list_empty",
     {"list"},
     nullptr,
     {"No online listeners. Pass --all to include offline."},
     nullptr,
     true,
     nullptr},
    {"session_resume_empty",
     {"session-resume"},
     nullptr,
     {},
     nullptr,
     false,
     nullptr},
    {"setup",
     {"setup", "testid"},
     nullptr,
     {"READY:testid"},
     nullptr,
     false,
     ".ziv/veskloft/testid/ready"},
    {"stop_all", {"stop", "--all"}, nullptr, {}, nullptr, false, nullptr},
    {"stop_nonexistent",
     {"stop", "nosuchid"},
     nullptr,
     {"STOPPED:nosuchid"},
     nullptr,
     false,
     nullptr},
    {"unknown_cmd",
     {"foobar"},
     nullptr,
     {"foobar", "Usage:"},
     nullptr,
     false,
     nullptr},
};

// Starting the tool is the only thing checked here; the exit code is left to the caller. EXPECT is
// used because a fatal ASSERT can't appear in a function that returns a value.
golden::ToolOutput run_direct(const golden::SandboxHome& home,
                              const std::vector<std::string>& args) {
  golden::ToolCommand command =
      golden::ToolCommand::direct(home.path(), tool(), platform::process_env());
  for (const std::string& arg : args)
    command.arg(arg);
  golden::ToolOutput output;
  platform::OsError error;
  EXPECT_TRUE(command.run(&output, &error)) << "cannot start the tool";
  return output;
}

class GoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, MatchesGoldenFiles) {
  const GoldenCase& c = GetParam();
  golden::SandboxHome home;
  // create returns an optional error, so an empty result means success.
  ASSERT_FALSE(golden::SandboxHome::create(tool(), &home).has_value());
  if (c.perch != nullptr) run_direct(home, {"setup", c.perch});

  golden::ToolOutput output;
  if (c.shell_line != nullptr) {
    platform::OsError error;
    ASSERT_TRUE(golden::ToolCommand::shell(home.path(), tool(), c.shell_line)
                    .run(&output, &error));
  } else {
    output = run_direct(home, c.args);
  }

  const std::filesystem::path dir = golden::golden_dir(project_root());
  const golden::GoldenExitCode expected =
      golden::read_exit_code_file(dir / (std::string(c.name) + ".exitcode"));
  // Both errors are ruled out first, so that expected.value really comes from the file.
  ASSERT_FALSE(expected.read_error.has_value());
  ASSERT_FALSE(expected.parse_error.has_value());
  EXPECT_EQ(output.exit_code, expected.value);
  // Only list_empty sets this, so only that row needs a .stdout file.
  if (c.compare_stdout) {
    std::string bytes;
    std::string message;
    ASSERT_TRUE(golden::read_golden_bytes(
        dir / (std::string(c.name) + ".stdout"), &bytes, &message))
        << message;
    EXPECT_EQ(output.stdout_bytes, bytes);
  }
  const std::string err = golden::stderr_text(output);
  for (const std::string& marker : c.markers) {
    EXPECT_NE(err.find(marker), std::string::npos) << marker << " in " << err;
  }
  if (c.made_file != nullptr) {
    EXPECT_TRUE(std::filesystem::exists(home.path() / c.made_file));
  }
  // Failed EXPECT checks above don't end the test, so the perch is still stopped after them.
  if (c.perch != nullptr) run_direct(home, {"stop", c.perch});
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
