/*
 * Prints a run in short form: one coloured mark for each test that did not fail, and a line of its
 * own for each failure. on_run_start must come first, as it stores the total that the progress
 * counts show. column_ counts the marks on the open line and shown_count_ the results so far;
 * on_test_result moves both on and on_run_finish writes the closing part.
 */
#include <string>
#include <utility>

#include "runner/console/console_report.h"

namespace runner {
namespace {

// A progress line holds this many characters before its count.
constexpr std::size_t kLineWidth = 88;

}  // namespace

TerseConsoleReport::TerseConsoleReport(std::unique_ptr<ColorTerminal> terminal,
                                       bool colorize,
                                       std::unique_ptr<HeldOutput> pieces)
    : ConsoleReport(std::move(terminal), colorize, std::move(pieces)) {}

IoStatus TerseConsoleReport::on_run_start(
    std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  total_count_ = test_count;
  return ConsoleReport::on_run_start(test_count, shuffle_seed);
}

// Closes the open line with a count such as " 87/200" and sets column_ back to 0, so that the next
// mark starts a new line.
IoStatus TerseConsoleReport::add_progress_end() {
  column_ = 0;
  // Built by appending: g++ 12 at -O3 takes a literal + std::string for an
  // overlapping copy (-Wrestrict).
  std::string progress = " ";
  progress += std::to_string(shown_count_);
  progress += '/';
  progress += std::to_string(total_count_);
  progress += '\n';
  return writer_.add_plain(progress);
}

// Everything one result shows is one piece, so it goes out in one write.
IoStatus TerseConsoleReport::on_test_result(
    const TestDescriptor& descriptor, const TestOutcome& outcome,
    const std::optional<Duration>& /*duration*/,
    const CapturedBytes& /*output*/, const RunSummary& /*summary*/) {
  if (outcome.is_failure()) {
    // Open marks get their count first, so that the failure starts on a fresh line. shown_count_
    // goes up only afterwards: if the sixth of 9 tests fails after five passes, the marks end in "
    // 5/9".
    if (column_ != 0) {
      if (IoStatus status = add_progress_end(); !status.ok()) return status;
    }
    ++shown_count_;
    if (IoStatus status = writer_.add_plain(descriptor.name + " --- ");
        !status.ok()) {
      return status;
    }
    if (IoStatus status = writer_.add_colored("FAILED", Color::Red);
        !status.ok()) {
      return status;
    }
    return writer_.write_plain("\n");
  }
  IoStatus mark = outcome.kind == TestOutcome::Kind::Ignored
                      ? writer_.add_colored("i", Color::Yellow)
                      : writer_.add_colored(".", Color::Green);
  if (!mark.ok()) return mark;
  ++shown_count_;
  ++column_;
  // With a width of 88 this holds when column_ reaches 87, so a full line has 87 marks. The count
  // that follows already includes the mark just added.
  if (column_ % kLineWidth == kLineWidth - 1) {
    if (IoStatus status = add_progress_end(); !status.ok()) return status;
  }
  return writer_.end_piece();
}

// *success is set only after every write has worked; on an error it keeps the caller's value.
// Ignored tests do not count against it.
IoStatus TerseConsoleReport::on_run_finish(const RunSummary& summary,
                                           bool* success) {
  if (IoStatus status =
          writer_.write_run_end(summary, FailureSections::Failures);
      !status.ok()) {
    return status;
  }
  // The message is spelled out only when the run had a single test and that test was ignored with
  // a reason.
  if (total_count_ == 1 && summary.ignores.size() == 1 &&
      summary.ignores.front().first.ignore_message().has_value()) {
    const TestDescriptor& ignored = summary.ignores.front().first;
    if (IoStatus status =
            writer_.write_plain("test: " + ignored.name + ", ignore_message: " +
                                *ignored.ignore_message() + "\n\n");
        !status.ok()) {
      return status;
    }
  }
  *success = summary.failed == 0;
  return {};
}

}  // namespace runner
