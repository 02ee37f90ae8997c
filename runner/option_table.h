// The runner's options as data: one row per option with its id, names, value
// hint and description, and the help text laid out from the rows.
#ifndef RUNNER_OPTION_TABLE_H_
#define RUNNER_OPTION_TABLE_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Names one row of the table; rows carry their id, so the order of these
// names and the order of the rows are independent.
enum class OptionId {
  IncludeIgnored,
  Ignored,
  ForceRunInProcess,
  ExcludeShouldPanic,
  Test,
  Bench,
  List,
  FailFast,
  Help,
  Logfile,
  NoCapture,
  TestThreads,
  Skip,
  Quiet,
  Exact,
  Color,
  Format,
  ShowOutput,
  Unstable,
  ReportTime,
  EnsureTime,
  Shuffle,
  ShuffleSeed,
  NoCaptureDeprecated,  // `--nocapture`, hidden from the help
};

struct OptionSpec {
  OptionId id;
  std::string_view short_name;  // empty or one character
  std::string_view long_name;   // empty or at least two characters
  std::string_view hint;
  std::string_view description;  // lines separated by '\n'
  bool takes_value = false;
  bool repeatable = false;
};

// Every row, the hidden one last.
std::span<const OptionSpec> all_options();

// The 23 visible rows, in help order.
const std::vector<OptionSpec>& option_table();

// The index in all_options() of the row of `id`, and that row.
std::size_t option_row(OptionId id);
const OptionSpec& option_spec(OptionId id);

// The index in all_options() of the row with this long or short name.
std::optional<std::size_t> find_long_option(std::string_view name);
std::optional<std::size_t> find_short_option(std::string_view name);

// The whole help text: usage line, one row per visible option, then the fixed
// trailer. `program` is the first process argument as received.
std::string render_help(std::string_view program);

}  // namespace runner

#endif  // RUNNER_OPTION_TABLE_H_
