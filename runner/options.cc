#include "runner/options.h"

#include <cstddef>
#include <utility>

#include "runner/option_scanner.h"

#include "text/number.h"
#include "text/utf8.h"

namespace runner {
namespace {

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

namespace {

// The options as read so far; each step below reads one group of them.
struct Reading {
  const OptionOccurrences& found;
  const platform::EnvReader& env;
  bool unlocked = false;
  RunOptions options;
};

// A usage error or internal failure that ends the reading; nothing when the
// step's options are fine.
using Stop = std::optional<ParseResult>;

// `-Z unstable-options`, which unlocks the gated options.
Stop read_unlock(Reading& r) {
  const std::string* z = r.found.value(OptionId::Unstable);
  if (z == nullptr) return std::nullopt;
  // An executable whose owner opened the gate accepts the option as it is.
  if (!r.unlocked && !r.env(kUnlockVariable)) {
    return UsageError{"the option `Z` is only accepted on the " +
                      std::string(kChannel) + " compiler"};
  }
  if (*z != "unstable-options") {
    return UsageError{"Unrecognized option to `Z`"};
  }
  r.unlocked = true;
  return std::nullopt;
}

// The gated flags, refused in this order when locked, and the time limits
// the two timing flags read from the environment.
Stop read_gated_flags(Reading& r) {
  using Id = OptionId;
  for (const Id id : {Id::ForceRunInProcess, Id::ExcludeShouldPanic,
                      Id::FailFast, Id::ReportTime, Id::EnsureTime}) {
    if (r.found.has(id) && !r.unlocked) {
      return UsageError{gated_message("flag", option_spec(id).long_name)};
    }
  }
  r.options.force_run_in_process = r.found.has(Id::ForceRunInProcess);
  r.options.exclude_should_panic = r.found.has(Id::ExcludeShouldPanic);
  r.options.fail_fast = r.found.has(Id::FailFast);
  if (r.found.has(Id::ReportTime) || r.found.has(Id::EnsureTime)) {
    TimingSettings timing;
    std::string error;
    if (!timing_settings_from_environment(r.found.has(Id::EnsureTime), r.env,
                                          &timing, &error)) {
      return internal_failure_at(std::move(error), SourcePosition::current());
    }
    r.options.timing = timing;
  }
  return std::nullopt;
}

// The shuffle flag and seed, from the command line or, unlocked, the
// environment.
Stop read_shuffle(Reading& r) {
  if (r.found.has(OptionId::Shuffle) && !r.unlocked) {
    return UsageError{gated_message("flag", "shuffle")};
  }
  r.options.shuffle = r.unlocked && (r.found.has(OptionId::Shuffle) ||
                                     variable_enabled(r.env, kShuffleVariable));

  std::uint64_t value = 0;
  std::string reason;
  if (const std::string* seed = r.found.value(OptionId::ShuffleSeed)) {
    if (!r.unlocked) return UsageError{gated_message("option", "shuffle-seed")};
    if (!parse_unsigned(*seed, &value, &reason)) {
      return UsageError{
          "argument for --shuffle-seed must be a number (error: " + reason +
          ")"};
    }
    r.options.shuffle_seed = value;
  } else if (r.unlocked) {
    if (std::optional<std::string> text = r.env(kShuffleSeedVariable)) {
      if (!parse_unsigned(*text, &value, &reason)) {
        return internal_failure_at(std::string(kShuffleSeedVariable) + " is `" +
                                       *text + "`, should be a number.",
                                   SourcePosition::current());
      }
      r.options.shuffle_seed = value;
    }
  }
  return std::nullopt;
}

// The options that need no check, and the two ignored modes that exclude
// each other.
Stop read_selection(Reading& r) {
  using Id = OptionId;
  r.options.exact = r.found.has(Id::Exact);
  r.options.list = r.found.has(Id::List);
  r.options.skip = r.found.values(Id::Skip);
  r.options.benchmarks_enabled = r.found.has(Id::Bench);
  r.options.tests_enabled = !r.found.has(Id::Bench) || r.found.has(Id::Test);
  if (const std::string* path = r.found.value(Id::Logfile)) {
    r.options.logfile = *path;
  }
  r.options.no_capture = r.found.has(Id::NoCapture) ||
                         r.found.has(Id::NoCaptureDeprecated) ||
                         variable_enabled(r.env, kNoCaptureVariable);
  r.options.show_output = r.found.has(Id::ShowOutput);

  if (r.found.has(Id::IncludeIgnored) && r.found.has(Id::Ignored)) {
    return UsageError{
        "the options --include-ignored and --ignored are mutually exclusive"};
  }
  r.options.ignored_mode = r.found.has(Id::IncludeIgnored)
                               ? IgnoredMode::Include
                           : r.found.has(Id::Ignored) ? IgnoredMode::Only
                                                      : IgnoredMode::Default;
  return std::nullopt;
}

Stop read_test_threads(Reading& r) {
  const std::string* threads = r.found.value(OptionId::TestThreads);
  if (threads == nullptr) return std::nullopt;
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
  r.options.test_threads = value;
  return std::nullopt;
}

// One word of an option that takes a word from a list; a gated word needs
// the unlock.
template <typename T>
struct Word {
  std::string_view text;
  T value;
  bool gated = false;
};

constexpr Word<ColorMode> kColorWords[] = {{"auto", ColorMode::Auto},
                                           {"always", ColorMode::Always},
                                           {"never", ColorMode::Never}};
constexpr Word<ReportFormat> kFormatWords[] = {
    {"pretty", ReportFormat::Pretty},
    {"terse", ReportFormat::Terse},
    {"json", ReportFormat::Json, true},
    {"junit", ReportFormat::Junit, true}};

// Sets *value from the word given to `id`, if any; `expected` lists the
// words for the error message.
template <typename T, std::size_t N>
Stop read_word(const Reading& r, OptionId id, const Word<T> (&words)[N],
               std::string_view expected, T* value) {
  const std::string* text = r.found.value(id);
  if (text == nullptr) return std::nullopt;
  const std::string_view name = option_spec(id).long_name;
  for (const Word<T>& word : words) {
    if (word.text != *text) continue;
    if (word.gated && !r.unlocked)
      return UsageError{gated_message(name, *text)};
    *value = word.value;
    return std::nullopt;
  }
  return UsageError{"argument for --" + std::string(name) + " must be " +
                    std::string(expected) + " (was " + *text + ")"};
}

Stop read_color(Reading& r) {
  return read_word(r, OptionId::Color, kColorWords, "auto, always, or never",
                   &r.options.color);
}

Stop read_format(Reading& r) {
  r.options.format =
      r.found.has(OptionId::Quiet) ? ReportFormat::Terse : ReportFormat::Pretty;
  return read_word(r, OptionId::Format, kFormatWords,
                   "pretty, terse, json or junit", &r.options.format);
}

// The groups in the order their errors are reported.
constexpr Stop (*kSteps[])(Reading&) = {
    read_unlock,       read_gated_flags, read_shuffle, read_selection,
    read_test_threads, read_color,       read_format};

// Fails with a usage error for the first argument (or program name) that is
// not UTF-8.
UsageStatus invalid_text(std::string_view program,
                         const std::vector<std::string>& args) {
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
  return {};
}

}  // namespace

ParseResult parse_command_line(std::string_view program,
                               const std::vector<std::string>& args,
                               const platform::EnvReader& env,
                               std::string* help_out, std::string* warning_out,
                               GatedOptions gated) {
  warning_out->clear();
  if (UsageStatus text = invalid_text(program, args); !text.ok()) {
    return std::move(text).error();
  }
  OptionOccurrences found;
  std::vector<std::string> free_args;
  if (UsageStatus scanned = scan_arguments(args, &found, &free_args);
      !scanned.ok()) {
    return std::move(scanned).error();
  }
  if (found.has(OptionId::Help)) {
    *help_out = render_help(program);
    return HelpShown{};
  }

  Reading reading{found, env, gated == GatedOptions::Open, RunOptions{}};
  for (const auto step : kSteps) {
    if (Stop stop = step(reading)) return std::move(*stop);
  }
  reading.options.filters = std::move(free_args);
  if (reading.options.logfile) {
    *warning_out = "warning: `--logfile` is deprecated";
  }
  return std::move(reading.options);
}

}  // namespace runner
