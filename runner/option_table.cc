/*
 * Holds the option rows in a constant array and answers lookups by id, long name or short name
 * with linear searches over it. An index returned by a lookup is valid for all_options() and is
 * the row number the scanner files values under. The help text is built from the same rows without
 * the hidden last one: each row's names and hint form a left column, its description is split into
 * words and wrapped into a right column, and a fixed trailer follows.
 */
#include "runner/option_table.h"

#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>

#include "text/utf8.h"

namespace runner {
namespace {

// Both are counted in bytes. Descriptions start after 24 and take up to 54 more, so a wrapped line
// is at most 78 bytes wide unless a single word is longer.
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kDescriptionWidth = 54;

// The options in help order; the last row is the hidden `--nocapture`.
// Multi-line descriptions keep their lines; the help layout re-joins words.
constexpr OptionSpec kOptions[] = {
    {OptionId::IncludeIgnored, "", "include-ignored", "",
     "Run ignored and not ignored tests"},
    {OptionId::Ignored, "", "ignored", "", "Run only ignored tests"},
    {OptionId::ForceRunInProcess, "", "force-run-in-process", "",
     "Force tests to run in the runner's own process when the build aborts "
     "on failure instead of unwinding"},
    {OptionId::ExcludeShouldPanic, "", "exclude-should-panic", "",
     "Exclude tests that are expected to fail (should_panic)"},
    {OptionId::Test, "", "test", "", "Run tests and not benchmarks"},
    {OptionId::Bench, "", "bench", "", "Run benchmarks instead of tests"},
    {OptionId::List, "", "list", "", "List all tests and benchmarks"},
    {OptionId::FailFast, "", "fail-fast", "",
     "Don't start new tests after the first failure"},
    {OptionId::Help, "h", "help", "", "Display this message"},
    {OptionId::Logfile, "", "logfile", "PATH",
     "Write logs to the specified file (deprecated)", true},
    {OptionId::NoCapture, "", "no-capture", "",
     "don't capture stdout/stderr of each task, allow printing directly"},
    {OptionId::TestThreads, "", "test-threads", "n_threads",
     "Number of threads used for running tests in parallel", true},
    {OptionId::Skip, "", "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple "
     "times)",
     true, true},
    {OptionId::Quiet, "q", "quiet", "",
     "Display one character per test instead of one line. Alias to "
     "--format=terse"},
    {OptionId::Exact, "", "exact", "",
     "Exactly match filters rather than by substring"},
    {OptionId::Color, "", "color", "auto|always|never",
     "Configure coloring of output:\n"
     "auto   = colorize if stdout is a tty and tests are run on serially "
     "(default);\n"
     "always = always colorize output;\n"
     "never  = never colorize output;",
     true},
    {OptionId::Format, "", "format", "pretty|terse|json|junit",
     "Configure formatting of output:\n"
     "pretty = Print verbose output;\n"
     "terse  = Display one character per test;\n"
     "json   = Output a json document;\n"
     "junit  = Output a JUnit document",
     true},
    {OptionId::ShowOutput, "", "show-output", "",
     "Show captured stdout of successful tests"},
    {OptionId::Unstable, "Z", "", "unstable-options",
     "Enable preview-only flags:\n"
     "unstable-options = Allow use of experimental features",
     true},
    {OptionId::ReportTime, "", "report-time", "",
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
    {OptionId::EnsureTime, "", "ensure-time", "",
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
    {OptionId::Shuffle, "", "shuffle", "", "Run tests in random order"},
    {OptionId::ShuffleSeed, "", "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED",
     true},
    {OptionId::NoCaptureDeprecated, "", "nocapture", "",
     "Deprecated, use `--no-capture`"},
};

// Drops exactly the last row, 24 - 1 = 23, so a new visible option must be inserted before the
// hidden one or it would vanish from the help and expose `--nocapture`.
constexpr std::size_t kVisibleOptions = std::size(kOptions) - 1;

// Each row names itself, so lookups never depend on the order of the rows.
constexpr bool ids_unique() {
  // Compares each pair of rows once, at compile time.
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    for (std::size_t j = i + 1; j < std::size(kOptions); ++j) {
      if (kOptions[i].id == kOptions[j].id) return false;
    }
  }
  return true;
}
// Catches a duplicated id only; an id with no row at all still compiles and is met by the assert
// in option_row().
static_assert(ids_unique(), "two option rows share an id");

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
std::vector<std::string_view> split_words(std::string_view line) {
  // The words are views into `line`, so they are valid only as long as the text behind it.
  // Leading, trailing and repeated white space yields no empty words.
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    char32_t code = 0;
    const std::size_t len = textkit::char_length(line, pos);
    // A character that decode_utf8 reports as 0 counts as part of a word, and `code` is read only
    // after a nonzero result.
    if (textkit::decode_utf8(line, pos, &code) != 0 &&
        textkit::is_white_space(code)) {
      // For "a  b" the first space at 1 emits "a" and moves start to 2; the second finds pos equal
      // to start and emits nothing, leaving start at 3 for "b".
      if (pos > start) words.push_back(line.substr(start, pos - start));
      start = pos + len;
    }
    pos += len;
  }
  // The last word has no white space after it, so the loop has not emitted it.
  if (pos > start) words.push_back(line.substr(start, pos - start));
  return words;
}

// Greedy packing of each description line into rows of at most 54 bytes.
std::vector<std::string> wrap_description(std::string_view description) {
  std::vector<std::string> rows;
  std::string_view rest = textkit::trim_white_space(description);
  // Each pass takes one line off the front of `rest`; without a newline the whole remainder is the
  // line and `rest` becomes empty, which ends the loop.
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Starts empty for every line, so words never flow from one description line into the next.
    std::string row;
    for (std::string_view word : split_words(line)) {
      // The extra 1 is the joining space. In the color description, "auto = colorize if stdout is
      // a tty and tests are run" is 52 bytes; adding " on" would make 55, over the limit of 54, so
      // "on" opens the next row.
      std::size_t width = row.size() + word.size() + (row.empty() ? 0 : 1);
      if (width <= kDescriptionWidth) {
        if (!row.empty()) row += ' ';
        row += word;
        continue;
      }
      // The row is empty here only when the first word alone exceeds the limit; skipping the push
      // avoids a blank row. Such a word is kept whole on an overlong row of its own.
      if (!row.empty()) rows.push_back(std::move(row));
      row.assign(word);
    }
    // A blank line has no words and so adds no row: the "\n\n" paragraphs in the table come out
    // without gaps in the help.
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

// Lays out one option without a final newline, which the caller adds. The left column is an indent
// of four, the short name, the long name and the hint.
std::string help_row(const OptionSpec& spec, bool any_short) {
  std::string row = "    ";
  if (!spec.short_name.empty()) {
    row += '-';
    row += spec.short_name;
    row += spec.long_name.empty() ? " " : ", ";
  } else if (any_short) {
    // As wide as "-h, ", so long names line up whether or not the row has a short name.
    row += "    ";
  }
  if (!spec.long_name.empty()) {
    row += "--";
    row += spec.long_name;
    // Added even without a hint, so a row that breaks before its description ends in a space:
    // "--include-ignored " and then the newline.
    row += ' ';
  }
  if (spec.takes_value) row += spec.hint;
  const std::string separator = "\n" + std::string(kDescriptionColumn, ' ');
  // The comparison is strict so that at least one space precedes the description. "    -Z
  // unstable-options" is 23 bytes and gets one space; "        --include-ignored " is 26, so its
  // description moves to the next line. A left column of exactly 24 would move too.
  if (row.size() < kDescriptionColumn) {
    row.append(kDescriptionColumn - row.size(), ' ');
  } else {
    row += separator;
  }
  std::vector<std::string> rows = wrap_description(spec.description);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first row continues the current line, which already stands at the description column.
    if (i > 0) row += separator;
    row += rows[i];
  }
  return row;
}

}  // namespace

std::span<const OptionSpec> all_options() {
  return kOptions;
}

const std::vector<OptionSpec>& option_table() {
  // Copied once, on the first call. The rows keep their positions, so an index into this vector
  // names the same row in all_options(), but the elements are separate objects.
  static const std::vector<OptionSpec> table(
      std::begin(kOptions), std::begin(kOptions) + kVisibleOptions);
  return table;
}

std::size_t option_row(OptionId id) {
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    if (kOptions[i].id == id) return i;
  }
  // Reached only for an id that the table lacks; the assert stops builds that have assertions
  // enabled.
  assert(false && "every OptionId has a row");
  return 0;
}

const OptionSpec& option_spec(OptionId id) {
  // Refers into the constant array itself, so the reference stays valid for the whole run.
  return kOptions[option_row(id)];
}

std::optional<std::size_t> find_long_option(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    // Rows without a long name are skipped, otherwise an empty name, as in "--=x", would match the
    // `-Z` row. The match is exact, so "lis" does not find "list".
    if (!kOptions[i].long_name.empty() && kOptions[i].long_name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> find_short_option(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    // Most rows have no short name; without this test an empty name would match the first of them.
    if (!kOptions[i].short_name.empty() && kOptions[i].short_name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::string render_help(std::string_view program) {
  // Settled over all visible rows before any is laid out, because one short name is enough to
  // indent every row without one.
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
  // The last option row already ends its line, so the two newlines opening the trailer leave two
  // blank lines.
  text += kHelpTrailer;
  return text;
}

}  // namespace runner
