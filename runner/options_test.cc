/*
 * Runs parse_command_line and parse_unsigned over tables of cases and pins their results. In most
 * tests a row gives arguments and a small map of variables; parse() turns the map into a reader,
 * calls the parser and returns the result with the help and warning strings. Accepted rows compare
 * the whole RunOptions value, while failing rows compare the text from describe(), which names
 * both the kind of result and its message. Many failing rows contain several mistakes at once, so
 * the tables also fix the order of the checks: moving a step in the parser changes which message
 * wins.
 */
#include "runner/options.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace runner {
namespace {

using Env = std::map<std::string, std::string, std::less<>>;

// The lambda captures the map by value, so the reader stays valid after a temporary map, as in
// `fake_env({})`, is gone. A missing name gives nullopt and a name mapped to "" gives an empty
// string. The cases need that difference: an empty GOLDEN_NOCAPTURE turns no_capture on, an absent
// one leaves it off.
platform::EnvReader fake_env(const Env& env) {
  return [env](std::string_view name) -> std::optional<std::string> {
    // The map's std::less<> comparator is what lets find() take a string_view directly, without
    // building a std::string key.
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// This is one half of the unlock. Rows that expect a gated option to be accepted also pass `-Z
// unstable-options` in one of its spellings.
const Env kUnlocked = {{"GOLDEN_ALLOW_UNSTABLE", "1"}};

// Flattens the variant so that a single string comparison checks both the alternative and its
// message, and a mismatch prints readably. A success gives just "RunOptions", so the option values
// need a comparison of their own. The last line relies on InternalFailure being the one
// alternative left: a fifth alternative in ParseResult would make std::get throw until it is
// handled here.
std::string describe(const ParseResult& result) {
  if (std::holds_alternative<RunOptions>(result)) return "RunOptions";
  if (std::holds_alternative<HelpShown>(result)) return "HelpShown";
  if (const auto* usage = std::get_if<UsageError>(&result)) {
    return "UsageError: " + usage->message;
  }
  return "InternalFailure: " + std::get<InternalFailure>(result).message;
}

// Both strings start empty, so an expected "" holds when the parser leaves them alone. The result
// starts as a default RunOptions, the variant's first alternative, until parse() assigns it.
struct Parsed {
  ParseResult result;
  std::string help;
  std::string warning;
};

// The arguments as "[a] [b] ", for traces that show empty arguments too.
std::string bracketed(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args)
    joined += "[" + arg + "] ";
  return joined;
}

// The defaults are an empty environment and locked gates, so a test has to ask for anything else.
// The program name is fixed here, and HelpWinsOverValidation repeats it to render the help text it
// expects.
Parsed parse(const std::vector<std::string>& args, const Env& env = {},
             GatedOptions gated = GatedOptions::Locked) {
  Parsed parsed;
  parsed.result = parse_command_line("golden_vesk", args, fake_env(env),
                                     &parsed.help, &parsed.warning, gated);
  return parsed;
}

// Command lines that parse: the expected options as changes to the defaults.
TEST(ParseCommandLine, AcceptedCommandLines) {
  // `expect` receives a default RunOptions and edits it into the wanted result; an empty lambda
  // means that the command line changes nothing.
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::function<void(RunOptions&)> expect;
  };
  // The `[&]` row for --report-time refers to this object, so it must be declared before the table
  // and live until the loop ends.
  const TimingSettings default_timing;
  // An explicit --format beats -q in either order: `--quiet --format=pretty` gives Pretty, and
  // `--format json -q` gives Json.
  const Case kCases[] = {
      {{}, {}, [](RunOptions&) {}},
      {{"--list"}, {}, [](RunOptions& o) { o.list = true; }},
      {{"deliver", "--exact", "-", "", "stop"},
       {},
       [](RunOptions& o) {
         // Options may stand between filters, and the filters keep their order. A lone "-" and an
         // empty argument both count as filters.
         o.filters = {"deliver", "-", "", "stop"};
         o.exact = true;
       }},
      {{"--skip", "a", "--skip=b", "--skip", "--list"},
       {},
       [](RunOptions& o) {
         // --skip takes the next word whatever it looks like, so the final "--list" is a value and
         // `list` stays false. Values from both spellings collect in the order given.
         o.skip = {"a", "b", "--list"};
       }},
      {{"--", "--list", "-q", "--"},
       {},
       [](RunOptions& o) {
         // The first "--" ends the options and is dropped; every word after it is a filter,
         // including the second "--".
         o.filters = {"--list", "-q", "--"};
       }},
      {{"--test-threads=+4"}, {}, [](RunOptions& o) { o.test_threads = 4; }},
      {{"--test-threads", "18446744073709551615"},
       {},
       [](RunOptions& o) { o.test_threads = UINT64_MAX; }},
      {{"-q"}, {}, [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--quiet", "--format=pretty"}, {}, [](RunOptions&) {}},
      {{"--format", "terse"},
       {},
       [](RunOptions& o) { o.format = ReportFormat::Terse; }},
      {{"--color=always"},
       {},
       [](RunOptions& o) { o.color = ColorMode::Always; }},
      {{"--color", "never"},
       {},
       [](RunOptions& o) { o.color = ColorMode::Never; }},
      {{"--color", "auto"}, {}, [](RunOptions&) {}},
      {{"--show-output"}, {}, [](RunOptions& o) { o.show_output = true; }},
      {{"--bench"},
       {},
       [](RunOptions& o) {
         // --bench alone switches tests off. Adding --test, as in the next row, keeps both kinds
         // enabled, and --test alone equals the defaults.
         o.tests_enabled = false;
         o.benchmarks_enabled = true;
       }},
      {{"--bench", "--test"},
       {},
       [](RunOptions& o) { o.benchmarks_enabled = true; }},
      {{"--test"}, {}, [](RunOptions&) {}},
      {{"--include-ignored"},
       {},
       [](RunOptions& o) { o.ignored_mode = IgnoredMode::Include; }},
      {{"--ignored"},
       {},
       [](RunOptions& o) { o.ignored_mode = IgnoredMode::Only; }},
      // Capture: either option, or the variable unless it is "0".
      {{"--no-capture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {{"--nocapture"}, {}, [](RunOptions& o) { o.no_capture = true; }},
      {{"--no-capture", "--nocapture"},
       {},
       [](RunOptions& o) { o.no_capture = true; }},
      {{},
       {{"GOLDEN_NOCAPTURE", "1"}},
       [](RunOptions& o) { o.no_capture = true; }},
      {{},
       {{"GOLDEN_NOCAPTURE", ""}},
       [](RunOptions& o) { o.no_capture = true; }},
      {{}, {{"GOLDEN_NOCAPTURE", "0"}}, [](RunOptions&) {}},
      // Short runs and attached values.
      {{"-qZunstable-options", "--shuffle"},
       kUnlocked,
       [](RunOptions& o) {
         // In a run of short options, `q` is a flag and `Z` takes the rest of the word as its
         // value, so this one word sets the terse format and also unlocks --shuffle.
         o.format = ReportFormat::Terse;
         o.shuffle = true;
       }},
      {{"--Z=unstable-options", "--fail-fast"},
       kUnlocked,
       [](RunOptions& o) { o.fail_fast = true; }},
      // Any value of the unlock variable counts.
      {{"-Z", "unstable-options", "--exclude-should-panic"},
       {{"GOLDEN_ALLOW_UNSTABLE", ""}},
       [](RunOptions& o) { o.exclude_should_panic = true; }},
      {{"-Z", "unstable-options", "--force-run-in-process"},
       {{"GOLDEN_ALLOW_UNSTABLE", "0"}},
       [](RunOptions& o) { o.force_run_in_process = true; }},
      {{"-Zunstable-options", "--format", "json", "-q"},
       kUnlocked,
       [](RunOptions& o) { o.format = ReportFormat::Json; }},
      {{"-Zunstable-options", "--format=junit"},
       kUnlocked,
       [](RunOptions& o) { o.format = ReportFormat::Junit; }},
      // Shuffle and seed, from options or variables once unlocked.
      {{"-Zunstable-options", "--shuffle-seed", "18446744073709551615"},
       kUnlocked,
       [](RunOptions& o) { o.shuffle_seed = UINT64_MAX; }},
      {{"-Zunstable-options"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"},
        {"GOLDEN_SHUFFLE", "1"},
        {"GOLDEN_SHUFFLE_SEED", "+42"}},
       [](RunOptions& o) {
         // Both values come from variables here, and the seed accepts a leading plus: "+42" gives
         // 42. In the next row "0" leaves shuffle off, and --shuffle-seed=7 takes precedence, so
         // the malformed seed variable causes no failure.
         o.shuffle = true;
         o.shuffle_seed = 42;
       }},
      {{"-Zunstable-options", "--shuffle-seed=7"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"},
        {"GOLDEN_SHUFFLE", "0"},
        {"GOLDEN_SHUFFLE_SEED", "not a number"}},
       [](RunOptions& o) { o.shuffle_seed = 7; }},
      // Locked: the shuffle variables are not read at all.
      {{},
       {{"GOLDEN_SHUFFLE", "1"}, {"GOLDEN_SHUFFLE_SEED", "bad"}},
       [](RunOptions&) {}},
      // Timing is built only from the time options, with their variables.
      {{"-Zunstable-options", "--report-time"},
       kUnlocked,
       [&](RunOptions& o) { o.timing = default_timing; }},
      {{"-Zunstable-options", "--ensure-time"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"GOLDEN_TIME_UNIT", "10,20"}},
       [&](RunOptions& o) {
         // --ensure-time sets `enforce`, and "10,20" becomes 10 ms and 20 ms in that order; the
         // other limits keep their defaults. The last row has a malformed GOLDEN_TIME_UNIT but no
         // time option, so it still parses.
         TimingSettings timing;
         timing.enforce = true;
         timing.unit = {std::chrono::milliseconds(10),
                        std::chrono::milliseconds(20)};
         o.timing = timing;
       }},
      {{"-Zunstable-options"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"GOLDEN_TIME_UNIT", "bad"}},
       [](RunOptions&) {}},
  };
  for (const Case& c : kCases) {
    // Rows that differ only in their environment share a trace, and a row without arguments has an
    // empty one.
    SCOPED_TRACE(bracketed(c.args));
    Parsed parsed = parse(c.args, c.env);
    const auto* options = std::get_if<RunOptions>(&parsed.result);
    // get_if gives null for any other alternative. The fatal assertion leaves the test before the
    // dereference below and prints the message the parser returned.
    ASSERT_NE(options, nullptr) << describe(parsed.result);
    RunOptions expected;
    c.expect(expected);
    // Comparing the whole struct also catches a field that changed without being named in the row,
    // and covers fields added later through the defaulted operator==.
    EXPECT_EQ(*options, expected);
    // No row in this table uses --logfile, so a warning would be an error.
    EXPECT_EQ(parsed.warning, "");
  }
}

// Command lines that fail, with the exact message; where several things are
// wrong, the earliest step's message wins.
TEST(ParseCommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string message;
  };
  // Two rows share this message. The first value is UINT64_MAX + 1. The second ends in "x", but
  // its digits overflow before that letter is reached, so the size is reported rather than the
  // invalid digit.
  const std::string kShuffleSeedTooLarge =
      "argument for --shuffle-seed must be a number (error: number too large "
      "to fit in target type)";
  // The rows with two mistakes fix the order of the checks. Invalid UTF-8 is reported before an
  // unknown option, and a gated flag by its fixed place, not its place on the line:
  // --force-run-in-process wins over an earlier --ensure-time. After the gated flags come the seed
  // number, the --include-ignored and --ignored conflict, the thread count, the colour and the
  // format. So `--test-threads=0 --color=bad` complains about the threads.
  const Case kCases[] = {
      // A scanning error comes before help and every check below.
      {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
      // Unlock.
      {{"-Z", "unstable-options", "--fail-fast"},
       {},
       "the option `Z` is only accepted on the preview compiler"},
      {{"-Z", "unstable", "--fail-fast"},
       kUnlocked,
       "Unrecognized option to `Z`"},
      // Gated flags, in their fixed order.
      {{"--ensure-time", "--force-run-in-process"},
       {},
       "The \"force-run-in-process\" flag is only accepted on the preview "
       "compiler with -Z unstable-options"},
      {{"--fail-fast", "--exclude-should-panic"},
       {},
       "The \"exclude-should-panic\" flag is only accepted on the preview "
       "compiler with -Z unstable-options"},
      {{"--include-ignored", "--ignored", "--fail-fast"},
       {},
       "The \"fail-fast\" flag is only accepted on the preview compiler with "
       "-Z unstable-options"},
      {{"--shuffle", "--report-time"},
       {{"GOLDEN_TIME_UNIT", "bad"}},
       "The \"report-time\" flag is only accepted on the preview compiler "
       "with -Z unstable-options"},
      {{"--ensure-time"},
       {},
       "The \"ensure-time\" flag is only accepted on the preview compiler "
       "with -Z unstable-options"},
      {{"--shuffle-seed", "1", "--shuffle"},
       {},
       "The \"shuffle\" flag is only accepted on the preview compiler with -Z "
       "unstable-options"},
      {{"--shuffle-seed", "x"},
       {},
       "The \"shuffle-seed\" option is only accepted on the preview compiler "
       "with -Z unstable-options"},
      // Numbers: the three reasons.
      {{"-Zunstable-options", "--shuffle-seed", "18446744073709551616"},
       kUnlocked,
       kShuffleSeedTooLarge},
      {{"-Zunstable-options", "--shuffle-seed=99999999999999999999x"},
       kUnlocked,
       kShuffleSeedTooLarge},
      {{"-Zunstable-options", "--shuffle-seed=", "--ignored",
        "--include-ignored"},
       kUnlocked,
       "argument for --shuffle-seed must be a number (error: cannot parse "
       "integer from empty string)"},
      {{"--test-threads", "-1"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid "
       "digit found in string)"},
      {{"--test-threads="},
       {},
       "argument for --test-threads must be a number > 0 (error: cannot "
       "parse integer from empty string)"},
      {{"--test-threads=+"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid "
       "digit found in string)"},
      {{"--test-threads=-"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid "
       "digit found in string)"},
      {{"--test-threads=++1"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid "
       "digit found in string)"},
      {{"--test-threads= 1"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid "
       "digit found in string)"},
      {{"--test-threads=18446744073709551616"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too "
       "large to fit in target type)"},
      {{"--test-threads=0", "--color=bad"},
       {},
       "argument for --test-threads must not be 0"},
      {{"--test-threads=+0"}, {}, "argument for --test-threads must not be 0"},
      // Mutual exclusion comes after the gates and before the rest.
      {{"--include-ignored", "--ignored", "--test-threads=0"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--color=Always", "--format=bad"},
       {},
       "argument for --color must be auto, always, or never (was Always)"},
      {{"--format=Pretty"},
       {},
       "argument for --format must be pretty, terse, json or junit (was "
       "Pretty)"},
      {{"--format", "json", "-q"},
       {},
       "The \"json\" format is only accepted on the preview compiler with -Z "
       "unstable-options"},
      {{"--format=junit"},
       {},
       "The \"junit\" format is only accepted on the preview compiler with -Z "
       "unstable-options"},
      // Arguments that are not UTF-8.
      {{"--list", "golden\xFF"},
       {},
       "argument 2 is not valid UTF-8: 'golden\xEF\xBF\xBD'"},
      {{"--bogus", "\xC0\xAF"},
       {},
       "argument 2 is not valid UTF-8: '\xEF\xBF\xBD\xEF\xBF\xBD'"},
  };
  // In the last two rows arguments are counted from 1, and each undecodable byte is shown as
  // U+FFFD (EF BF BD): C0 AF gives two of them.
  for (const Case& c : kCases) {
    SCOPED_TRACE(bracketed(c.args));
    Parsed parsed = parse(c.args, c.env);
    EXPECT_EQ(describe(parsed.result), "UsageError: " + c.message);
    // This matters most for the `--help --bogus` row: the scanning error must win before any help
    // text is produced.
    EXPECT_EQ(parsed.help, "");
    EXPECT_EQ(parsed.warning, "");
  }
}

// An executable whose owner opened the gate reads each gated command line
// as an unlocked run reads it with `-Z unstable-options` in front.
TEST(ParseCommandLine, OpenGateNeedsNoUnlock) {
  // There is no expected value in a row. The locked parser, given the full unlock, serves as the
  // reference, so rows that fail in both modes, such as `--shuffle-seed x`, are useful too.
  struct Case {
    std::vector<std::string> args;
    Env env;
  } const kCases[] = {
      {{"--format", "json"}, {}},
      {{"--format=junit", "--report-time"}, {{"GOLDEN_TIME_UNIT", "10,20"}}},
      {{"--shuffle"}, {}},
      {{"--shuffle-seed", "3"}, {}},
      {{}, {{"GOLDEN_SHUFFLE", "1"}, {"GOLDEN_SHUFFLE_SEED", "9"}}},
      {{"--fail-fast", "--exclude-should-panic", "--force-run-in-process"}, {}},
      {{"--ensure-time"}, {}},
      {{"-Z", "unstable-options", "--fail-fast"}, {}},
      {{"-Z", "unstable"}, {}},
      {{"--shuffle-seed", "x"}, {}},
      {{"--list"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(bracketed(c.args));
    std::vector<std::string> unlocked_args = c.args;
    // Rows that bring their own -Z go to both runs unchanged, which `-Z unstable` needs for its
    // error to be compared. The empty() test comes first because one row has no arguments and
    // front() needs an element.
    if (unlocked_args.empty() || unlocked_args.front() != "-Z") {
      unlocked_args.insert(unlocked_args.begin(), "-Zunstable-options");
    }
    Env unlocked_env = c.env;
    unlocked_env.emplace("GOLDEN_ALLOW_UNSTABLE", "1");
    // The open run gets the row's own arguments and environment, without the unlock variable.
    const Parsed open = parse(c.args, c.env, GatedOptions::Open);
    const Parsed unlocked = parse(unlocked_args, unlocked_env);
    EXPECT_EQ(describe(open.result), describe(unlocked.result));
    if (const auto* options = std::get_if<RunOptions>(&open.result)) {
      EXPECT_EQ(*options, std::get<RunOptions>(unlocked.result));
    }
  }
  // Locked, the same command lines stay refused.
  EXPECT_TRUE(std::holds_alternative<UsageError>(
      parse({"--format", "json"}, {}).result));
}

TEST(ParseCommandLine, ProgramNameMustBeUtf8) {
  std::string help;
  std::string warning;
  // Calls the parser directly because parse() supplies a fixed, valid program name. The bad name
  // wins even over --help, so `help` stays empty.
  ParseResult result = parse_command_line("golden\xFE", {"--help"},
                                          fake_env({}), &help, &warning);
  EXPECT_EQ(describe(result),
            "UsageError: argument 0 (the program name) is not valid UTF-8: "
            "'golden\xEF\xBF\xBD'");
  EXPECT_EQ(help, "");
}

// Malformed runner variables stop the runner as an internal failure, but only
// once they are read.
TEST(ParseCommandLine, MalformedVariablesAreInternalFailures) {
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string message;
  };
  // A seed variable set to "" counts as set and malformed, and it is read once unlocked even
  // without --shuffle. In the third row the time variable fails before `--format=bad` is looked
  // at. In the last, "9,1" has a warn time of 9 above a critical time of 1, and that is reported
  // ahead of the bad seed.
  const Case kCases[] = {
      {{"-Zunstable-options"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"GOLDEN_SHUFFLE_SEED", ""}},
       "GOLDEN_SHUFFLE_SEED is ``, should be a number."},
      {{"-Zunstable-options", "--shuffle"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"GOLDEN_SHUFFLE_SEED", "-1"}},
       "GOLDEN_SHUFFLE_SEED is `-1`, should be a number."},
      {{"-Zunstable-options", "--report-time", "--format=bad"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"GOLDEN_TIME_INTEGRATION", "500"}},
       "Duration variable GOLDEN_TIME_INTEGRATION expected to have 2 numbers "
       "separated by comma, but got 500"},
      // The time variables come before the shuffle-seed variable.
      {{"-Zunstable-options", "--ensure-time"},
       {{"GOLDEN_ALLOW_UNSTABLE", "1"},
        {"GOLDEN_TIME_DOCTEST", "9,1"},
        {"GOLDEN_SHUFFLE_SEED", "x"}},
       "Test execution warn time should be less or equal to the critical "
       "time"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    Parsed parsed = parse(c.args, c.env);
    // Only the message is compared; describe() leaves out the failure's source position.
    EXPECT_EQ(describe(parsed.result), "InternalFailure: " + c.message);
  }
}

TEST(ParseCommandLine, HelpWinsOverValidation) {
  // The last two rows hold a bad format, conflicting options and a locked flag, each a usage error
  // without the help option. Help is also recognised as `--h` and inside a short run such as
  // `-qh`.
  const std::vector<std::string> kCases[] = {
      {"-h"},
      {"--help"},
      {"--h"},
      {"-qh"},
      {"--help", "--format=xml"},
      {"--include-ignored", "--ignored", "-h", "--fail-fast"},
  };
  for (const auto& args : kCases) {
    SCOPED_TRACE(args.back());
    Parsed parsed = parse(args);
    EXPECT_EQ(describe(parsed.result), "HelpShown");
    EXPECT_EQ(parsed.help, render_help("golden_vesk"));
  }
}

TEST(ParseCommandLine, LogfileGivesDeprecationWarning) {
  Parsed parsed = parse({"--logfile", "run.log", "--nocapture"});
  const auto* options = std::get_if<RunOptions>(&parsed.result);
  ASSERT_NE(options, nullptr) << describe(parsed.result);
  EXPECT_EQ(options->logfile, "run.log");
  // The expected text has no line end.
  EXPECT_EQ(parsed.warning, "warning: `--logfile` is deprecated");

  // No warning when parsing fails after --logfile was read.
  parsed = parse({"--logfile=run.log", "--color=bad"});
  // parse() returned a fresh Parsed, so the earlier warning cannot linger here.
  EXPECT_EQ(parsed.warning, "");
}

TEST(ParseUnsigned, Reasons) {
  // An empty `value` means that parsing must fail with `reason`; on success the reason must be
  // empty.
  struct Case {
    std::string text;
    std::optional<std::uint64_t> value;
    std::string reason;
  };
  // Leading zeros stay decimal, so "007" is 7. A minus sign is refused even in "-0", and a sign
  // without digits is an invalid digit, not an empty string. The largest accepted number is 2^64 -
  // 1; one more is too large.
  const Case kCases[] = {
      {"0", 0, ""},
      {"+7", 7, ""},
      {"007", 7, ""},
      {"18446744073709551615", UINT64_MAX, ""},
      {"", std::nullopt, "cannot parse integer from empty string"},
      {"+", std::nullopt, "invalid digit found in string"},
      {"-", std::nullopt, "invalid digit found in string"},
      {"-0", std::nullopt, "invalid digit found in string"},
      {"1 ", std::nullopt, "invalid digit found in string"},
      {"0x10", std::nullopt, "invalid digit found in string"},
      {"18446744073709551616", std::nullopt,
       "number too large to fit in target type"},
      {"100000000000000000000", std::nullopt,
       "number too large to fit in target type"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::uint64_t value = 0;
    std::string reason;
    bool ok = parse_unsigned(c.text, &value, &reason);
    EXPECT_EQ(ok, c.value.has_value());
    // After a failure nothing is expected of `value`; only the reason is checked.
    if (ok) {
      EXPECT_EQ(value, *c.value);
    }
    EXPECT_EQ(reason, c.reason);
  }
}

}  // namespace
}  // namespace runner
