// The runner's command line driven from outside: the cli fixtures are run
// with listing options, help requests and bad command lines, and their
// standard output, standard error and exit status compared exactly.

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

// The build must supply both macros as string literals. expected_help() also expects this exact
// spelling back in the usage line.
constexpr std::string_view kFixture = CLI_FIXTURE;
constexpr std::string_view kMarkedFixture = CLI_FIXTURE_MARKED;

using e2e::Env;
using e2e::ProgramRun;
using e2e::run_clean;
using platform::support::read_file;
using platform::support::ScopedTempDir;
using platform::support::write_file;

// run_clean() strips this variable from the inherited environment, so a case that uses -Z
// unstable-options has to pass it in. Without it the option itself is refused, as
// UsageErrorsGoToStandardError checks.
const Env kUnlocked = {{"GOLDEN_ALLOW_UNSTABLE", "1"}};

const std::string kNineLines =
    "golden_cleanup_session_empty: test\n"
    "golden_deliver: test\n"
    "golden_deliver_no_target: test\n"
    "golden_list_empty: test\n"
    "golden_session_resume_empty: test\n"
    "golden_setup: test\n"
    "golden_stop_all: test\n"
    "golden_stop_nonexistent: test\n"
    "golden_unknown_cmd: test\n";
const std::string kNineListing = kNineLines + "\n9 tests, 0 benchmarks\n";

// Brackets show where an argument starts and ends: {"--list", "GOLDEN"} becomes "[--list] [GOLDEN]
// ", so an empty argument stays visible in a failure trace.
std::string describe_args(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args)
    text += "[" + arg + "] ";
  return text;
}

TEST(CliListing, ListsSelectionOnStandardOutput) {
  struct Case {
    std::string_view fixture;
    std::vector<std::string> args;
    Env env;
    std::string out;
  };
  // Names are matched as case-sensitive substrings, so GOLDEN selects nothing, and several filters
  // add up: stop and deliver pick two names each, 4 in all. The skips take those same four from
  // the nine and leave 5. In the marked fixture, the filter marked drops golden_deliver and
  // --exclude-should-panic drops marked_should_panic, which leaves 2 tests and 1 benchmark. The
  // blank line before the count goes when nothing is listed, and a count of one takes the
  // singular.
  const Case kCases[] = {
      {kFixture, {"--list"}, {}, kNineListing},
      {kFixture, {"--list", "GOLDEN"}, {}, "0 tests, 0 benchmarks\n"},
      {kFixture, {"--list", "--ignored"}, {}, "0 tests, 0 benchmarks\n"},
      {kFixture, {"--list", "-q"}, {}, kNineLines},
      {kFixture, {"-q", "--list", "GOLDEN"}, {}, ""},
      {kFixture,
       {"--list", "stop", "deliver"},
       {},
       "golden_deliver: test\n"
       "golden_deliver_no_target: test\n"
       "golden_stop_all: test\n"
       "golden_stop_nonexistent: test\n"
       "\n4 tests, 0 benchmarks\n"},
      {kFixture,
       {"--list", "--exact", "golden_setup"},
       {},
       "golden_setup: test\n\n1 test, 0 benchmarks\n"},
      {kFixture,
       {"--list", "--skip", "deliver", "--skip=stop", "--include-ignored"},
       {},
       "golden_cleanup_session_empty: test\n"
       "golden_list_empty: test\n"
       "golden_session_resume_empty: test\n"
       "golden_setup: test\n"
       "golden_unknown_cmd: test\n"
       "\n5 tests, 0 benchmarks\n"},
      // No JUnit listing: the pretty one stands in.
      {kFixture,
       {"-Z", "unstable-options", "--list", "--format", "junit"},
       kUnlocked,
       kNineListing},
      // Neither the seed nor --bench changes a listing.
      {kFixture,
       {"-Zunstable-options", "--list", "--shuffle-seed", "1", "--bench"},
       kUnlocked,
       kNineListing},
      {kFixture, {"--list"}, {{"GOLDEN_SHUFFLE", "1"}}, kNineListing},
      // The marks: benchmarks count apart, ignored entries are still listed.
      {kMarkedFixture,
       {"--list"},
       {},
       "golden_deliver: test\n"
       "marked_bench: benchmark\n"
       "marked_ignored: test\n"
       "marked_ignored_reason: test\n"
       "marked_should_panic: test\n"
       "\n4 tests, 1 benchmark\n"},
      {kMarkedFixture,
       {"--list", "--ignored"},
       {},
       "marked_ignored: test\n"
       "marked_ignored_reason: test\n"
       "\n2 tests, 0 benchmarks\n"},
      {kMarkedFixture,
       {"-Zunstable-options", "--list", "--exclude-should-panic", "marked"},
       kUnlocked,
       "marked_bench: benchmark\n"
       "marked_ignored: test\n"
       "marked_ignored_reason: test\n"
       "\n2 tests, 1 benchmark\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe_args(c.args));
    ProgramRun run = run_clean(c.fixture, c.args, c.env);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(CliListing, LogfileGetsOneLinePerListedEntry) {
  ScopedTempDir dir;
  const fs::path log = dir.path() / "list.log";
  // Old content is put in first: the exact comparison at the end passes only if the run replaces
  // the file instead of appending to it.
  write_file(log, "from an earlier run\n");
  // The filters are given as stop, setup, yet setup is expected first: the listing keeps its own
  // order, not that of the arguments.
  ProgramRun run = run_clean(
      kFixture, {"--list", "--logfile", log.string(), "stop", "setup"});
  EXPECT_EQ(run.out,
            "golden_setup: test\n"
            "golden_stop_all: test\n"
            "golden_stop_nonexistent: test\n"
            "\n3 tests, 0 benchmarks\n");
  EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(log),
            "test golden_setup\n"
            "test golden_stop_all\n"
            "test golden_stop_nonexistent\n");
}

TEST(CliListing, LogfileThatCannotBeCreatedFailsBeforeListing) {
  ScopedTempDir dir;
  // The directory named missing is never created, so opening the log must fail.
  const fs::path log = dir.path() / "missing" / "list.log";
  ProgramRun run = run_clean(kFixture, {"--logfile=" + log.string(), "--list"});
  EXPECT_EQ(run.out, "");
  // The warning has no newline of its own, so the error follows it on the same line.
  EXPECT_EQ(run.err,
            "warning: `--logfile` is deprecated"
            "error: io error when listing tests: not found (os error 2): No "
            "such file or directory\n");
  EXPECT_EQ(run.status, 101);
}

// Builds the expected help from the stored text, which names a fixed program, by putting the path
// under test in its place. Everything after the program name must match byte for byte.
std::string expected_help(std::string_view program) {
  std::string help = read_file(fs::path(GOLDEN_TESTDATA_DIR) / "help.txt");
  const std::string placeholder = "Usage: golden_vesk ";
  EXPECT_TRUE(help.starts_with(placeholder));
  return "Usage: " + std::string(program) + " " +
         help.substr(placeholder.size());
}

TEST(CliHelp, PrintsHelpAndSucceeds) {
  // Help is decided after the options are parsed but before their values and combinations are
  // checked: a bad --format and the pair --ignored with --include-ignored still give help, while
  // an unknown option beside --help is an error in the test below. A single-letter name also works
  // after two dashes.
  const std::vector<std::string> kCases[] = {
      {"-h"},
      {"--help"},
      {"--h"},
      {"--help", "--format=xml"},
      {"--list", "-h", "--ignored", "--include-ignored"},
  };
  const std::string help = expected_help(kFixture);
  for (const auto& args : kCases) {
    SCOPED_TRACE(describe_args(args));
    ProgramRun run = run_clean(kFixture, args);
    EXPECT_EQ(run.out, help);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(CliErrors, UsageErrorsGoToStandardError) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string err;
  };
  // Some cases belong together: -Z unstable-options fails when the unlocking variable is absent,
  // and with it set another value of -Z fails with a different message. The seed
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds. --lis shows that
  // a long option can't be shortened.
  const Case kCases[] = {
      {{"--help", "--bogus"}, {}, "error: Unrecognized option: 'bogus'\n"},
      {{"-x"}, {}, "error: Unrecognized option: 'x'\n"},
      {{"--lis"}, {}, "error: Unrecognized option: 'lis'\n"},
      {{"--list", "--list"}, {}, "error: Option 'list' given more than once\n"},
      {{"--list=yes"}, {}, "error: Option 'list' does not take an argument\n"},
      {{"--list", "--test-threads"},
       {},
       "error: Argument to option 'test-threads' missing\n"},
      {{"--list", "--test-threads", "-1"},
       {},
       "error: argument for --test-threads must be a number > 0 (error: "
       "invalid digit found in string)\n"},
      {{"--test-threads=0"},
       {},
       "error: argument for --test-threads must not be 0\n"},
      {{"--list", "--format=Pretty"},
       {},
       "error: argument for --format must be pretty, terse, json or junit "
       "(was Pretty)\n"},
      {{"--list", "--format", "json", "-q"},
       {},
       "error: The \"json\" format is only accepted on the preview compiler "
       "with -Z unstable-options\n"},
      {{"-Z", "unstable-options", "--list"},
       {},
       "error: the option `Z` is only accepted on the preview compiler\n"},
      {{"-Z", "unstable", "--list"},
       kUnlocked,
       "error: Unrecognized option to `Z`\n"},
      {{"--list", "--shuffle"},
       {},
       "error: The \"shuffle\" flag is only accepted on the preview compiler "
       "with -Z unstable-options\n"},
      {{"-Zunstable-options", "--shuffle-seed=18446744073709551616", "--list"},
       kUnlocked,
       "error: argument for --shuffle-seed must be a number (error: number "
       "too large to fit in target type)\n"},
      {{"--include-ignored", "--ignored", "--list"},
       {},
       "error: the options --include-ignored and --ignored are mutually "
       "exclusive\n"},
      // A usage error prints no deprecation warning.
      {{"--logfile", "x.log", "--color=sometimes"},
       {},
       "error: argument for --color must be auto, always, or never (was "
       "sometimes)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(describe_args(c.args));
    ProgramRun run = run_clean(kFixture, c.args, c.env);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 101);
  }
}

TEST(CliErrors, ArgumentThatIsNotUtf8IsAUsageError) {
  if (!CLI_ARGUMENTS_ARE_BYTES) {
    GTEST_SKIP() << "Windows hands a program its arguments as UTF-16: a "
                    "byte that is not UTF-8 cannot reach it";
  }
  // The byte FF can't occur in valid UTF-8. The argument is number 2 in the message because --list
  // is number 1.
  ProgramRun run = run_clean(kFixture, {"--list", "golden\xFF"});
  EXPECT_EQ(run.out, "");
  // EF BF BD is U+FFFD, the replacement character, printed where the bad byte stood.
  EXPECT_EQ(run.err,
            "error: argument 2 is not valid UTF-8: 'golden\xEF\xBF\xBD'\n");
  EXPECT_EQ(run.status, 101);
}

TEST(CliErrors, MalformedShuffleSeedVariableIsAnInternalFailure) {
  // The seed variable is read even for a listing without --shuffle, and a bad value is reported as
  // a panic rather than as a usage error with the error: prefix.
  ProgramRun run = run_clean(
      kFixture, {"-Zunstable-options", "--list"},
      {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"GOLDEN_SHUFFLE_SEED", "abc"}});
  EXPECT_EQ(run.out, "");
  // Line and column move when runner/options.cc is edited, so a position such as
  // runner/options.cc:12:5: is turned into runner/options.cc:L:C: before the comparison.
  static const std::regex kPosition(R"(runner/options\.cc:\d+:\d+:)");
  EXPECT_EQ(std::regex_replace(e2e::scrub(run.err), kPosition,
                               "runner/options.cc:L:C:"),
            "\nthread 'main' ({id}) panicked at runner/options.cc:L:C:\n"
            "GOLDEN_SHUFFLE_SEED is `abc`, should be a number.\n"
            "note: run with `GOLDEN_BACKTRACE=1` environment variable to "
            "display a backtrace\n");
  EXPECT_EQ(run.status, 101);
}

// "--" makes "--list" a filter: a run of the tests whose names contain it.
TEST(CliRun, DoubleDashEndsOptions) {
  ProgramRun run = run_clean(kFixture, {"--", "--list"});
  // None of the nine names contains --list, so all nine are filtered out. A run of no tests still
  // counts as ok and exits with 0.
  EXPECT_EQ(e2e::scrub(run.out),
            "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 "
            "ignored; 0 measured; 9 filtered out; finished in {t}s\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
