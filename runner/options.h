// The runner's command line: validation of the scanned options into
// RunOptions (the table and help are in option_table.h, reading the words in
// option_scanner.h).
#ifndef RUNNER_OPTIONS_H_
#define RUNNER_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/env.h"
#include "runner/failure_report.h"
#include "runner/option_scanner.h"
#include "runner/option_table.h"
#include "runner/sharding.h"
#include "runner/time/time_limits.h"
#include "runner/variables.h"

namespace runner {

enum class IgnoredMode {
  Default,
  Include,
  Only
};
enum class ColorMode {
  Auto,
  Always,
  Never
};
enum class ReportFormat {
  Pretty,
  Terse,
  Json,
  Junit
};

// The word naming the toolchain channel on which unstable options unlock.
inline constexpr std::string_view kChannel = "preview";

struct RunOptions {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored_mode = IgnoredMode::Default;
  bool exclude_should_panic = false;
  bool tests_enabled = true;
  bool benchmarks_enabled = false;
  std::optional<std::string> logfile;
  bool no_capture = false;
  bool show_output = false;
  ColorMode color = ColorMode::Auto;
  ReportFormat format = ReportFormat::Pretty;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<std::uint64_t> test_threads;
  bool force_run_in_process = false;
  bool fail_fast = false;
  std::optional<TimingSettings> timing;
  // Not from the command line: set by the entry from the shard variables
  // before a run.
  std::optional<Shard> shard;
  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

struct HelpShown {};
// An internal failure of the runner found while reading the command line (a
// malformed shuffle-seed or time-limit variable): reported as a failure report
// from thread "main", status 101.
struct InternalFailure {
  std::string message;
  SourcePosition position;  // where the runner detected it
};
using ParseResult =
    std::variant<RunOptions, HelpShown, UsageError, InternalFailure>;

// Whether the gated options (JSON and JUnit, shuffle, time limits,
// fail-fast, ...) need the unlock: the unlock variable set and
// `-Z unstable-options` given. Open accepts them as they are; `-Z
// unstable-options` is then allowed and changes nothing.
enum class GatedOptions {
  Locked,
  Open
};

// `args` excludes the program name. Writes nothing itself: on HelpShown the
// help text is in *help_out; on success *warning_out holds the --logfile
// deprecation warning (empty when there is none) for the caller to write to
// standard error. An argument (or program name) that is not valid UTF-8 is a
// usage error.
ParseResult parse_command_line(std::string_view program,
                               const std::vector<std::string>& args,
                               const platform::EnvReader& env,
                               std::string* help_out, std::string* warning_out,
                               GatedOptions gated = GatedOptions::Locked);

// Reads an unsigned decimal number: an optional "+" and one or more ASCII
// digits. On failure *reason is one of the three parse reasons
// ("cannot parse integer from empty string", ...).
[[nodiscard]] bool parse_unsigned(std::string_view text, std::uint64_t* value,
                                  std::string* reason);

}  // namespace runner

#endif  // RUNNER_OPTIONS_H_
