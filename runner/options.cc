#include "runner/options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "text/number.h"
#include "text/utf8.h"

namespace runner {
namespace {

constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kDescriptionWidth = 54;

// The options in table order; the last row is the hidden `--nocapture`.
// Multi-line descriptions keep their lines; the help layout re-joins words.
constexpr std::array<OptionSpec, 24> kOptions = {{
    {"", "include-ignored", "", "Run ignored and not ignored tests"},
    {"", "ignored", "", "Run only ignored tests"},
    {"", "force-run-in-process", "",
     "Force tests to run in the runner's own process when the build aborts "
     "on failure instead of unwinding"},
    {"", "exclude-should-panic", "",
     "Exclude tests that are expected to fail (should_panic)"},
    {"", "test", "", "Run tests and not benchmarks"},
    {"", "bench", "", "Run benchmarks instead of tests"},
    {"", "list", "", "List all tests and benchmarks"},
    {"", "fail-fast", "", "Don't start new tests after the first failure"},
    {"h", "help", "", "Display this message"},
    {"", "logfile", "PATH", "Write logs to the specified file (deprecated)",
     true},
    {"", "no-capture", "",
     "don't capture stdout/stderr of each task, allow printing directly"},
    {"", "test-threads", "n_threads",
     "Number of threads used for running tests in parallel", true},
    {"", "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple "
     "times)",
     true, true},
    {"q", "quiet", "",
     "Display one character per test instead of one line. Alias to "
     "--format=terse"},
    {"", "exact", "", "Exactly match filters rather than by substring"},
    {"", "color", "auto|always|never",
     "Configure coloring of output:\n"
     "auto   = colorize if stdout is a tty and tests are run on serially "
     "(default);\n"
     "always = always colorize output;\n"
     "never  = never colorize output;",
     true},
    {"", "format", "pretty|terse|json|junit",
     "Configure formatting of output:\n"
     "pretty = Print verbose output;\n"
     "terse  = Display one character per test;\n"
     "json   = Output a json document;\n"
     "junit  = Output a JUnit document",
     true},
    {"", "show-output", "", "Show captured stdout of successful tests"},
    {"Z", "", "unstable-options",
     "Enable preview-only flags:\n"
     "unstable-options = Allow use of experimental features",
     true},
    {"", "report-time", "",
     "Show execution time of each test.\n"
     "\n"
     "Threshold values for colorized output can be configured via\n"
     "`GOLDEN_TIME_UNIT`, `GOLDEN_TIME_INTEGRATION` and\n"
     "`GOLDEN_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is "
     "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "Durations must be specified in milliseconds, e.g. `500,2000` means "
     "that the warn time\n"
     "is 0.5 seconds, and the critical time is 2 seconds.\n"
     "\n"
     "Not available for --format=terse"},
    {"", "ensure-time", "",
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "Threshold values for this option can be configured via\n"
     "`GOLDEN_TIME_UNIT`, `GOLDEN_TIME_INTEGRATION` and\n"
     "`GOLDEN_TIME_DOCTEST` environment variables.\n"
     "\n"
     "Expected format of environment variable is "
     "`VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "`CRITICAL_TIME` here means the limit that should not be exceeded by "
     "test."},
    {"", "shuffle", "", "Run tests in random order"},
    {"", "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED",
     true},
    {"", "nocapture", "", "Deprecated, use `--no-capture`"},
}};

constexpr std::size_t kVisibleOptions = kOptions.size() - 1;

// Row indices used by validation.
enum Opt : std::size_t {
  kIncludeIgnored,
  kIgnored,
  kForceRunInProcess,
  kExcludeShouldPanic,
  kTest,
  kBench,
  kList,
  kFailFast,
  kHelp,
  kLogfile,
  kNoCapture,
  kTestThreads,
  kSkip,
  kQuiet,
  kExact,
  kColor,
  kFormat,
  kShowOutput,
  kUnstable,
  kReportTime,
  kEnsureTime,
  kShuffle,
  kShuffleSeed,
  kNoCaptureHidden,
};
static_assert(kNoCaptureHidden + 1 == kOptions.size());

// The fixed text after the option rows.
constexpr std::string_view kHelpTrailer =
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only "
    "those\n"
    "tests whose names contain the filter are run. Multiple filter strings "
    "may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to "
    "run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by "
    "default.\n"
    "This can be overridden with the --no-capture flag to a value other than "
    "\"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    `.test = function`    - Makes the catalogue entry a test to be run. "
    "The\n"
    "                            function takes no arguments.\n"
    "    `.bench = function`   - Makes the catalogue entry a benchmark to be "
    "run.\n"
    "                            The function takes one argument, a\n"
    "                            runner::BenchContext&.\n"
    "    `.should_panic = Yes` - The test passes only if its code fails (a "
    "failed\n"
    "                            check ends it). With YesWithMessage, the "
    "failure\n"
    "                            message must also contain the text of\n"
    "                            should_panic_message.\n"
    "    `.ignore = true`      - The runner skips such tests during normal "
    "test\n"
    "                            runs. Running with --ignored or "
    "--include-ignored\n"
    "                            runs them.\n";

// The length of the character at text[pos] and, in *code, its code point;
// the texts here are valid UTF-8.
std::size_t char_at(std::string_view text, std::size_t pos, char32_t* code) {
  return std::max<std::size_t>(1, textkit::decode_utf8(text, pos, code));
}

std::size_t char_length(std::string_view text, std::size_t pos) {
  char32_t code = 0;
  return char_at(text, pos, &code);
}

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    char32_t code = 0;
    const std::size_t len = char_at(line, pos, &code);
    if (textkit::is_white_space(code)) {
      if (pos > start) words.push_back(line.substr(start, pos - start));
      start = pos + len;
    }
    pos += len;
  }
  if (pos > start) words.push_back(line.substr(start, pos - start));
  return words;
}

// Greedy packing of each description line into rows of at most 54 bytes.
std::vector<std::string> wrap_description(std::string_view description) {
  std::vector<std::string> rows;
  std::string_view rest = textkit::trim_white_space(description);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string row;
    for (std::string_view word : split_words(line)) {
      std::size_t width = row.size() + word.size() + (row.empty() ? 0 : 1);
      if (width <= kDescriptionWidth) {
        if (!row.empty()) row += ' ';
        row += word;
        continue;
      }
      if (!row.empty()) rows.push_back(std::move(row));
      row.assign(word);
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

std::string help_row(const OptionSpec& spec, bool any_short) {
  std::string row = "    ";
  if (!spec.short_name.empty()) {
    row += '-';
    row += spec.short_name;
    row += spec.long_name.empty() ? " " : ", ";
  } else if (any_short) {
    row += "    ";
  }
  if (!spec.long_name.empty()) {
    row += "--";
    row += spec.long_name;
    row += ' ';
  }
  if (spec.takes_value) row += spec.hint;
  const std::string separator = "\n" + std::string(kDescriptionColumn, ' ');
  if (row.size() < kDescriptionColumn) {
    row.append(kDescriptionColumn - row.size(), ' ');
  } else {
    row += separator;
  }
  std::vector<std::string> rows = wrap_description(spec.description);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) row += separator;
    row += rows[i];
  }
  return row;
}

// The name an option is reported by in duplicate errors: its long name, or
// its short character when it has none.
std::string_view display_name(const OptionSpec& spec) {
  return spec.long_name.empty() ? spec.short_name : spec.long_name;
}

struct Occurrences {
  // Per table row, one entry per occurrence: the value, empty for a flag.
  std::array<std::vector<std::string>, kOptions.size()> values;

  bool has(Opt opt) const { return !values[opt].empty(); }
  const std::string* value(Opt opt) const {
    return values[opt].empty() ? nullptr : &values[opt].front();
  }
};

std::optional<std::size_t> find_long(std::string_view name) {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (!kOptions[i].long_name.empty() && kOptions[i].long_name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> find_short(std::string_view name) {
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (!kOptions[i].short_name.empty() && kOptions[i].short_name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::string quoted_name(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// Scans the arguments into per-option occurrences and free arguments.
// Returns an error message, or nothing on success.
std::optional<std::string> scan(const std::vector<std::string>& args,
                                Occurrences* found,
                                std::vector<std::string>* free_args) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      free_args->push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // The names this word holds (several for a run of short options), and the
    // value attached to the last of them.
    struct Name {
      std::string text;
      std::optional<std::size_t> row;
    };
    std::vector<Name> names;
    std::optional<std::string> attached;
    if (arg.starts_with("--")) {
      std::string_view body = std::string_view(arg).substr(2);
      std::size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      if (equals != std::string_view::npos) {
        attached = std::string(body.substr(equals + 1));
      }
      std::size_t first_len = name.empty() ? 0 : char_length(name, 0);
      bool one_character = !name.empty() && first_len == name.size();
      names.push_back({std::string(name),
                       one_character ? find_short(name) : find_long(name)});
      if (!names.back().row) {
        return "Unrecognized option: " + quoted_name(name);
      }
    } else {
      std::string_view word = std::string_view(arg).substr(1);
      std::size_t pos = 0;
      while (pos < word.size()) {
        std::size_t len = char_length(word, pos);
        std::string_view character = word.substr(pos, len);
        std::optional<std::size_t> row = find_short(character);
        if (!row) return "Unrecognized option: " + quoted_name(character);
        names.push_back({std::string(character), row});
        pos += len;
        if (kOptions[*row].takes_value && pos < word.size()) {
          attached = std::string(word.substr(pos));
          break;
        }
      }
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
      const OptionSpec& spec = kOptions[*names[n].row];
      bool last = n + 1 == names.size();
      std::vector<std::string>& slot = found->values[*names[n].row];
      if (!spec.takes_value) {
        if (last && attached) {
          return "Option " + quoted_name(names[n].text) +
                 " does not take an argument";
        }
        slot.emplace_back();
      } else if (last && attached) {
        slot.push_back(std::move(*attached));
      } else if (i + 1 < args.size()) {
        slot.push_back(args[++i]);
      } else {
        return "Argument to option " + quoted_name(names[n].text) + " missing";
      }
    }
  }
  for (std::size_t row = 0; row < kOptions.size(); ++row) {
    if (found->values[row].size() > 1 && !kOptions[row].repeatable) {
      return "Option " + quoted_name(display_name(kOptions[row])) +
             " given more than once";
    }
  }
  return std::nullopt;
}

// A variable that is set to valid text other than "0".
bool variable_enabled(const platform::EnvReader& env, std::string_view name) {
  std::optional<std::string> value = env(name);
  return value && *value != "0";
}

std::string gated_message(std::string_view what, std::string_view name) {
  return "The \"" + std::string(name) + "\" " + std::string(what) +
         " is only accepted on the " + std::string(kChannel) +
         " compiler with -Z unstable-options";
}

// An internal failure detected at `position`; reports name the file from the
// source root.
InternalFailure internal_failure_at(std::string message,
                                    SourcePosition position) {
  position.file = "runner/options.cc";
  return {std::move(message), position};
}

}  // namespace

const std::vector<OptionSpec>& option_table() {
  static const std::vector<OptionSpec> table(
      kOptions.begin(), kOptions.begin() + kVisibleOptions);
  return table;
}

std::string render_help(std::string_view program) {
  bool any_short = false;
  for (const OptionSpec& spec : option_table()) {
    any_short = any_short || !spec.short_name.empty();
  }
  std::string text = "Usage: " + std::string(program) +
                     " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionSpec& spec : option_table()) {
    text += help_row(spec, any_short);
    text += '\n';
  }
  text += kHelpTrailer;
  return text;
}

bool parse_unsigned(std::string_view text, std::uint64_t* value,
                    std::string* reason) {
  textkit::NumberError error{};
  if (textkit::parse_unsigned(text, value, &error)) return true;
  switch (error) {
    case textkit::NumberError::Empty:
      *reason = "cannot parse integer from empty string";
      break;
    case textkit::NumberError::InvalidDigit:
      *reason = "invalid digit found in string";
      break;
    case textkit::NumberError::TooLarge:
      *reason = "number too large to fit in target type";
      break;
  }
  return false;
}

ParseResult parse_command_line(std::string_view program,
                               const std::vector<std::string>& args,
                               const platform::EnvReader& env,
                               std::string* help_out,
                               std::string* warning_out) {
  warning_out->clear();
  if (!textkit::is_valid_utf8(program)) {
    return UsageError{"argument 0 (the program name) is not valid UTF-8: '" +
                      textkit::utf8_lossy(program) + "'"};
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!textkit::is_valid_utf8(args[i])) {
      return UsageError{"argument " + std::to_string(i + 1) +
                        " is not valid UTF-8: '" +
                        textkit::utf8_lossy(args[i]) + "'"};
    }
  }

  Occurrences found;
  std::vector<std::string> free_args;
  if (std::optional<std::string> error = scan(args, &found, &free_args)) {
    return UsageError{std::move(*error)};
  }
  if (found.has(kHelp)) {
    *help_out = render_help(program);
    return HelpShown{};
  }

  RunOptions options;

  // Unlock.
  bool unlocked = false;
  if (const std::string* z = found.value(kUnstable)) {
    if (!env(kUnlockVariable)) {
      return UsageError{"the option `Z` is only accepted on the " +
                        std::string(kChannel) + " compiler"};
    }
    if (*z != "unstable-options") {
      return UsageError{"Unrecognized option to `Z`"};
    }
    unlocked = true;
  }

  // Gated flags, in this order.
  for (Opt opt : {kForceRunInProcess, kExcludeShouldPanic, kFailFast,
                  kReportTime, kEnsureTime}) {
    if (found.has(opt) && !unlocked) {
      return UsageError{gated_message("flag", kOptions[opt].long_name)};
    }
  }
  options.force_run_in_process = found.has(kForceRunInProcess);
  options.exclude_should_panic = found.has(kExcludeShouldPanic);
  options.fail_fast = found.has(kFailFast);
  if (found.has(kReportTime) || found.has(kEnsureTime)) {
    TimingSettings timing;
    std::string error;
    if (!timing_settings_from_environment(found.has(kEnsureTime), env, &timing,
                                          &error)) {
      return internal_failure_at(std::move(error), SourcePosition::current());
    }
    options.timing = timing;
  }

  // Shuffle.
  if (found.has(kShuffle) && !unlocked) {
    return UsageError{gated_message("flag", "shuffle")};
  }
  options.shuffle = unlocked && (found.has(kShuffle) ||
                                 variable_enabled(env, kShuffleVariable));

  // Shuffle seed.
  if (const std::string* seed = found.value(kShuffleSeed)) {
    if (!unlocked) return UsageError{gated_message("option", "shuffle-seed")};
    std::uint64_t value = 0;
    std::string reason;
    if (!parse_unsigned(*seed, &value, &reason)) {
      return UsageError{
          "argument for --shuffle-seed must be a number (error: " + reason +
          ")"};
    }
    options.shuffle_seed = value;
  } else if (unlocked) {
    if (std::optional<std::string> text = env(kShuffleSeedVariable)) {
      std::uint64_t value = 0;
      std::string reason;
      if (!parse_unsigned(*text, &value, &reason)) {
        return internal_failure_at(std::string(kShuffleSeedVariable) + " is `" +
                                       *text + "`, should be a number.",
                                   SourcePosition::current());
      }
      options.shuffle_seed = value;
    }
  }

  // Flags without checks.
  options.exact = found.has(kExact);
  options.list = found.has(kList);
  options.skip = found.values[kSkip];
  options.benchmarks_enabled = found.has(kBench);
  options.tests_enabled = !found.has(kBench) || found.has(kTest);
  if (const std::string* path = found.value(kLogfile)) options.logfile = *path;

  // Ignored mode.
  if (found.has(kIncludeIgnored) && found.has(kIgnored)) {
    return UsageError{
        "the options --include-ignored and --ignored are mutually exclusive"};
  }
  options.ignored_mode = found.has(kIncludeIgnored) ? IgnoredMode::Include
                         : found.has(kIgnored)      ? IgnoredMode::Only
                                                    : IgnoredMode::Default;

  options.filters = std::move(free_args);
  options.no_capture = found.has(kNoCapture) || found.has(kNoCaptureHidden) ||
                       variable_enabled(env, kNoCaptureVariable);

  // Test threads.
  if (const std::string* threads = found.value(kTestThreads)) {
    std::uint64_t value = 0;
    std::string reason;
    if (!parse_unsigned(*threads, &value, &reason)) {
      return UsageError{
          "argument for --test-threads must be a number > 0 (error: " + reason +
          ")"};
    }
    if (value == 0) {
      return UsageError{"argument for --test-threads must not be 0"};
    }
    options.test_threads = value;
  }

  // Colour.
  if (const std::string* color = found.value(kColor)) {
    if (*color == "auto") {
      options.color = ColorMode::Auto;
    } else if (*color == "always") {
      options.color = ColorMode::Always;
    } else if (*color == "never") {
      options.color = ColorMode::Never;
    } else {
      return UsageError{
          "argument for --color must be auto, always, or never (was " + *color +
          ")"};
    }
  }

  // Format.
  options.format =
      found.has(kQuiet) ? ReportFormat::Terse : ReportFormat::Pretty;
  if (const std::string* format = found.value(kFormat)) {
    if (*format == "pretty") {
      options.format = ReportFormat::Pretty;
    } else if (*format == "terse") {
      options.format = ReportFormat::Terse;
    } else if (*format == "json" || *format == "junit") {
      if (!unlocked) return UsageError{gated_message("format", *format)};
      options.format =
          *format == "json" ? ReportFormat::Json : ReportFormat::Junit;
    } else {
      return UsageError{
          "argument for --format must be pretty, terse, json or junit (was " +
          *format + ")"};
    }
  }

  options.show_output = found.has(kShowOutput);

  if (options.logfile) *warning_out = "warning: `--logfile` is deprecated";
  return options;
}

}  // namespace runner
