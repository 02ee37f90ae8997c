#include <memory>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/terminal.h"
#include "runner/console/color_terminal_factory.h"
#include "runner/console/console_report.h"
#include "runner/output.h"
#include "runner/time/duration.h"

namespace runner {

namespace {

// A piece this long (failure sections with much output) goes out without
// being copied into the held bytes first.
constexpr std::size_t kPassThroughBytes = std::size_t{64} * 1024;

}  // namespace

std::unique_ptr<ReportFormatter> make_console_report(
    const RunOptions& options, bool multithreaded,
    const platform::EnvReader& env, Output& out) {
  bool colorize = false;
  switch (options.color) {
    case ColorMode::Always:
      colorize = true;
      break;
    case ColorMode::Never:
      colorize = false;
      break;
    case ColorMode::Auto:
      colorize = !options.no_capture && platform::stdout_is_terminal();
      break;
  }
  auto pieces = std::make_unique<HeldOutput>(out, kPassThroughBytes);
  std::unique_ptr<ColorTerminal> terminal =
      make_color_terminal(*pieces, env, colorize);
  if (options.format == ReportFormat::Terse) {
    return std::make_unique<TerseConsoleReport>(std::move(terminal), colorize,
                                                std::move(pieces));
  }
  return std::make_unique<PrettyConsoleReport>(std::move(terminal), colorize,
                                               multithreaded, options.timing,
                                               std::move(pieces));
}

PrettyConsoleReport::PrettyConsoleReport(
    std::unique_ptr<ColorTerminal> terminal, bool colorize, bool multithreaded,
    std::optional<TimingSettings> timing, std::unique_ptr<HeldOutput> pieces)
    : ConsoleReport(std::move(terminal), colorize, std::move(pieces)),
      multithreaded_(multithreaded),
      timing_(timing) {}

IoStatus PrettyConsoleReport::on_discovery_finish(const ListingCounts& counts) {
  const auto phrase = [](std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += 's';
    return text;
  };
  if (counts.tests + counts.benchmarks != 0) {
    if (IoStatus status = writer_.write_plain("\n"); !status.ok()) {
      return status;
    }
  }
  return writer_.write_plain(phrase(counts.tests, "test") + ", " +
                             phrase(counts.benchmarks, "benchmark") + "\n");
}

IoStatus PrettyConsoleReport::on_test_start(const TestDescriptor& descriptor) {
  if (multithreaded_) return {};
  return writer_.write_test_name(descriptor);
}

// The verdict, its time and the line feed form one piece (with several
// threads the name too), so the line goes out in one write. With one test at
// a time the piece is held for the next one: the next test's name (written
// before that test runs) or the run's end, which follow at once, so both go
// out in one write. Whatever the report writes next flushes it.
IoStatus PrettyConsoleReport::on_test_result(
    const TestDescriptor& descriptor, const TestOutcome& outcome,
    const std::optional<Duration>& duration, const CapturedBytes& /*output*/,
    const RunSummary& /*summary*/) {
  if (multithreaded_) {
    if (IoStatus status = writer_.add_test_name(descriptor); !status.ok()) {
      return status;
    }
  }
  IoStatus status;
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      status = writer_.add_colored("ok", Color::Green);
      break;
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
      status = writer_.add_colored("FAILED", Color::Red);
      break;
    case TestOutcome::Kind::Ignored:
      status =
          descriptor.ignore_message().has_value()
              ? writer_.add_colored("ignored, " + *descriptor.ignore_message(),
                                    Color::Yellow)
              : writer_.add_colored("ignored", Color::Yellow);
      break;
    case TestOutcome::Kind::TimeLimitExceeded:
      status = writer_.add_colored("FAILED (time limit exceeded)", Color::Red);
      break;
  }
  if (!status.ok()) return status;
  if (IoStatus time = add_time(descriptor, duration); !time.ok()) return time;
  if (!multithreaded_) return writer_.add_plain("\n");
  return writer_.write_plain("\n");
}

IoStatus PrettyConsoleReport::add_time(
    const TestDescriptor& descriptor, const std::optional<Duration>& duration) {
  if (!timing_.has_value() || !duration.has_value()) return {};
  const std::string text = " <" + format_test_duration(*duration) + ">";
  if (writer_.colorize()) {
    switch (classify_duration(*timing_, descriptor.kind, *duration)) {
      case DurationLevel::Critical:
        return writer_.add_colored(text, Color::Red);
      case DurationLevel::Warn:
        return writer_.add_colored(text, Color::Yellow);
      case DurationLevel::Normal:
        break;
    }
  }
  return writer_.add_plain(text);
}

IoStatus PrettyConsoleReport::on_run_finish(const RunSummary& summary,
                                            bool* success) {
  if (IoStatus status =
          writer_.write_run_end(summary, FailureSections::TimeLimitApart);
      !status.ok()) {
    return status;
  }
  *success = summary.failed == 0;
  return {};
}

}  // namespace runner
