// The Windows build writes every byte the Linux build writes: the same
// fixture executables, built for both, are run with the same command lines,
// the Windows ones under wine, and their statuses and outputs compared.
// Durations and thread ids are compared as patterns; paths differ only by
// the separator each platform prescribes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using e2e::Env;
using e2e::ProgramRun;

struct Fixture {
  std::string_view linux_program;
  std::string_view windows_relative;  // under the Windows build directory
};

const Fixture kCli = {CLI_FIXTURE, "tests/fixtures/cli_fixture.exe"};
const Fixture kMarked = {CLI_FIXTURE_MARKED,
                         "tests/fixtures/cli_fixture_marked.exe"};
const Fixture kExec = {EXEC_FIXTURE, "tests/fixtures/exec_fixture.exe"};
const Fixture kReports = {REPORTS_FIXTURE,
                          "tests/fixtures/reports_fixture.exe"};
const Fixture kSuite = {GOLDEN_SUITE, "golden_vesk.exe"};

// Variables of the environment that would change an output.
const std::vector<std::string> kUnset = {"EXEC_FIXTURE_SLEEP_MS", "TERM",
                                         "TERMINFO", "MSYSCON", "VESK_BINARY"};

fs::path windows_build() {
  return platform::get_env("GOLDEN_WINDOWS_BUILD")
      .value_or(GOLDEN_DEFAULT_WINDOWS_BUILD);
}

// Durations, thread ids and the program path are what may differ.
std::string scrubbed(std::string text, std::string_view program) {
  for (std::size_t at = text.find(program); at != std::string::npos;
       at = text.find(program, at)) {
    text.replace(at, program.size(), "{program}");
  }
  return e2e::scrub(text);
}

// The golden suite names its source with the platform's separator.
std::string with_slashes(std::string text) {
  for (const std::string_view windows :
       {"tests\\\\golden_vesk.cc", "tests\\golden_vesk.cc"}) {
    for (std::size_t at = text.find(windows); at != std::string::npos;
         at = text.find(windows, at)) {
      text.replace(at, windows.size(), "tests/golden_vesk.cc");
    }
  }
  return text;
}

// The program name as wine hands it to the program: the DOS form of the
// Linux path on drive Z:.
std::string wine_program_name(const fs::path& program) {
  std::string text = "Z:" + program.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// One command line run on both builds.
struct Case {
  const char* name;
  const Fixture* fixture;
  std::vector<std::string> args;
  Env env = {};
};

class WindowsParity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(windows_build() / kCli.windows_relative)) {
      GTEST_SKIP() << "no Windows build in " << windows_build()
                   << " (`make windows` builds it, then runs this test)";
    }
  }

  void compare_all(const std::vector<Case>& cases);

  void compare(const Fixture& fixture, const std::vector<std::string>& args,
               const Env& env) {
    const ProgramRun on_linux =
        e2e::run_clean(fixture.linux_program, args, env, kUnset);
    const fs::path windows_program = windows_build() / fixture.windows_relative;
    std::vector<std::string> wine_args = {windows_program.string()};
    wine_args.insert(wine_args.end(), args.begin(), args.end());
    const ProgramRun on_windows = e2e::run_clean(
        "wine", wine_args,
        e2e::joined({{"WINEPREFIX", (windows_build() / "wineprefix").string()},
                     {"WINEDEBUG", "-all"}},
                    env),
        kUnset);
    const std::string windows_name = wine_program_name(windows_program);
    EXPECT_EQ(on_windows.status, on_linux.status);
    EXPECT_EQ(with_slashes(scrubbed(on_windows.out, windows_name)),
              scrubbed(on_linux.out, fixture.linux_program));
    EXPECT_EQ(with_slashes(scrubbed(on_windows.err, windows_name)),
              scrubbed(on_linux.err, fixture.linux_program));
  }
};

const Env kUnlocked = {{"GOLDEN_ALLOW_UNSTABLE", "1"}};

void WindowsParity::compare_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compare(*c.fixture, c.args, c.env);
  }
}

TEST_F(WindowsParity, HelpUsageErrorsAndListings) {
  const std::vector<Case> kCases = {
      {"help", &kCli, {"--help"}},
      {"unknown option", &kCli, {"--bogus"}},
      {"missing value", &kCli, {"--format"}},
      {"gated option", &kCli, {"--format", "json"}},
      {"bad threads", &kCli, {"--test-threads", "0"}},
      {"listing", &kCli, {"--list"}},
      {"filtered listing", &kCli, {"--list", "--exact", "golden_setup"}},
      {"terse listing", &kMarked, {"--list", "-q", "--include-ignored"}},
      {"json listing",
       &kMarked,
       {"--list", "-Z", "unstable-options", "--format", "json"},
       kUnlocked},
      {"shuffled listing",
       &kCli,
       {"--list", "--shuffle-seed", "42"},
       kUnlocked},
      {"other shuffle",
       &kCli,
       {"--list", "--shuffle-seed", "18446744073709551615"},
       kUnlocked},
      {"suite listing", &kSuite, {"--list"}},
      {"suite json listing",
       &kSuite,
       {"--list", "-Z", "unstable-options", "--format", "json"},
       kUnlocked},
  };
  compare_all(kCases);
}

TEST_F(WindowsParity, RunReportsOfTheFixtures) {
  const Env kOneThread = {{"GOLDEN_TEST_THREADS", "1"}};
  const std::vector<Case> kCases = {
      {"pretty", &kExec, {}, kOneThread},
      {"pretty, timed",
       &kExec,
       {"--report-time", "-Z", "unstable-options"},
       e2e::joined(kOneThread, kUnlocked)},
      {"terse", &kExec, {"-q"}, kOneThread},
      {"show output", &kExec, {"--show-output"}, kOneThread},
      {"shuffled run",
       &kExec,
       {"--shuffle-seed", "7"},
       e2e::joined(kOneThread, kUnlocked)},
      {"json",
       &kReports,
       {"-Z", "unstable-options", "--format", "json", "--report-time"},
       e2e::joined(kOneThread, kUnlocked)},
      {"junit",
       &kReports,
       {"-Z", "unstable-options", "--format", "junit"},
       e2e::joined(kOneThread, kUnlocked)},
      {"ignored only",
       &kExec,
       {"--ignored", "--exact", "ignored_reason"},
       kOneThread},
  };
  compare_all(kCases);
}

}  // namespace
