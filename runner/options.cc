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

ParseResult parse_command_line(std::string_view program,
                               const std::vector<std::string>& args,
                               const platform::EnvReader& env,
                               std::string* help_out, std::string* warning_out,
                               GatedOptions gated) {
  using Id = OptionId;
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

  OptionOccurrences found;
  std::vector<std::string> free_args;
  if (std::optional<std::string> error =
          scan_arguments(args, &found, &free_args)) {
    return UsageError{std::move(*error)};
  }
  if (found.has(Id::Help)) {
    *help_out = render_help(program);
    return HelpShown{};
  }

  RunOptions options;

  // Unlock.
  bool unlocked = gated == GatedOptions::Open;
  if (const std::string* z = found.value(Id::Unstable)) {
    if (!unlocked && !env(kUnlockVariable)) {
      return UsageError{"the option `Z` is only accepted on the " +
                        std::string(kChannel) + " compiler"};
    }
    if (*z != "unstable-options") {
      return UsageError{"Unrecognized option to `Z`"};
    }
    unlocked = true;
  }

  // Gated flags, in this order.
  for (const OptionId id : {Id::ForceRunInProcess, Id::ExcludeShouldPanic,
                            Id::FailFast, Id::ReportTime, Id::EnsureTime}) {
    if (found.has(id) && !unlocked) {
      return UsageError{gated_message("flag", option_spec(id).long_name)};
    }
  }
  options.force_run_in_process = found.has(Id::ForceRunInProcess);
  options.exclude_should_panic = found.has(Id::ExcludeShouldPanic);
  options.fail_fast = found.has(Id::FailFast);
  if (found.has(Id::ReportTime) || found.has(Id::EnsureTime)) {
    TimingSettings timing;
    std::string error;
    if (!timing_settings_from_environment(found.has(Id::EnsureTime), env,
                                          &timing, &error)) {
      return internal_failure_at(std::move(error), SourcePosition::current());
    }
    options.timing = timing;
  }

  // Shuffle.
  if (found.has(Id::Shuffle) && !unlocked) {
    return UsageError{gated_message("flag", "shuffle")};
  }
  options.shuffle = unlocked && (found.has(Id::Shuffle) ||
                                 variable_enabled(env, kShuffleVariable));

  // Shuffle seed.
  if (const std::string* seed = found.value(Id::ShuffleSeed)) {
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
  options.exact = found.has(Id::Exact);
  options.list = found.has(Id::List);
  options.skip = found.values(Id::Skip);
  options.benchmarks_enabled = found.has(Id::Bench);
  options.tests_enabled = !found.has(Id::Bench) || found.has(Id::Test);
  if (const std::string* path = found.value(Id::Logfile))
    options.logfile = *path;

  // Ignored mode.
  if (found.has(Id::IncludeIgnored) && found.has(Id::Ignored)) {
    return UsageError{
        "the options --include-ignored and --ignored are mutually exclusive"};
  }
  options.ignored_mode = found.has(Id::IncludeIgnored) ? IgnoredMode::Include
                         : found.has(Id::Ignored)      ? IgnoredMode::Only
                                                       : IgnoredMode::Default;

  options.filters = std::move(free_args);
  options.no_capture = found.has(Id::NoCapture) ||
                       found.has(Id::NoCaptureDeprecated) ||
                       variable_enabled(env, kNoCaptureVariable);

  // Test threads.
  if (const std::string* threads = found.value(Id::TestThreads)) {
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
  if (const std::string* color = found.value(Id::Color)) {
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
      found.has(Id::Quiet) ? ReportFormat::Terse : ReportFormat::Pretty;
  if (const std::string* format = found.value(Id::Format)) {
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

  options.show_output = found.has(Id::ShowOutput);

  if (options.logfile) *warning_out = "warning: `--logfile` is deprecated";
  return options;
}

}  // namespace runner
