/*
 * Turns each report callback into one line of text in a FormatterRecord that the caller owns.
 * Hooks stored in the record let a test act inside a callback, and those for listed entries and
 * results can also send an error back through the formatter. The record is held by reference, so
 * it must stay alive while callbacks can still arrive. The finish call also stores the summary and
 * sets the success flag.
 */
#include "runner/testing/recording_formatter.h"

#include <string>

namespace runner::support {
namespace {

const char* outcome_word(const TestOutcome& outcome) {
  switch (outcome.kind) {
    case TestOutcome::Kind::Ok:
      return "ok";
    case TestOutcome::Kind::Failed:
      return "failed";
    case TestOutcome::Kind::FailedWithMessage:
      return "failed_with";
    case TestOutcome::Kind::Ignored:
      return "ignored";
    case TestOutcome::Kind::TimeLimitExceeded:
      return "time_limit";
  }
  // Without a default label compilers can warn about an unhandled kind; this covers values outside
  // the cases.
  return "?";
}

// Two passes, one failure and no ignored test give "2/1/0".
std::string counters(const RunSummary& s) {
  return std::to_string(s.passed) + "/" + std::to_string(s.failed) + "/" +
         std::to_string(s.ignored);
}

}  // namespace

IoStatus RecordingFormatter::on_discovery_start() {
  record_.events.emplace_back("list_start");
  return {};
}

IoStatus RecordingFormatter::on_test_discovered(
    const TestDescriptor& descriptor, std::string_view kind_word) {
  // Calling an empty std::function throws, so a hook is tested before use.
  if (record_.on_listed) {
    if (IoStatus status = record_.on_listed(descriptor); !status.ok()) {
      return status;
    }
  }
  record_.events.push_back("listed " + descriptor.name + ": " +
                           std::string(kind_word) +
                           (descriptor.ignore ? " (ignored)" : ""));
  return {};
}

IoStatus RecordingFormatter::on_discovery_finish(const ListingCounts& counts) {
  record_.events.push_back("list_finish " + std::to_string(counts.tests) + "/" +
                           std::to_string(counts.benchmarks) + "/" +
                           std::to_string(counts.ignored));
  return {};
}

IoStatus RecordingFormatter::on_run_start(std::size_t count,
                                          std::optional<std::uint64_t> seed) {
  // The seed's value is left out, so runs with different seeds give equal lines.
  record_.events.push_back("run_start " + std::to_string(count) +
                           (seed ? " seed" : ""));
  return {};
}

IoStatus RecordingFormatter::on_test_start(const TestDescriptor& descriptor) {
  record_.events.push_back("start " + descriptor.name);
  // Runs after the line is appended, so the hook already finds this start among the events.
  if (record_.on_start) record_.on_start(descriptor);
  return {};
}

IoStatus RecordingFormatter::on_test_timeout(const TestDescriptor& descriptor) {
  record_.events.push_back("timeout " + descriptor.name);
  if (record_.on_timeout) record_.on_timeout(descriptor);
  return {};
}

IoStatus RecordingFormatter::on_test_result(
    const TestDescriptor& descriptor, const TestOutcome& outcome,
    const std::optional<Duration>& duration, const CapturedBytes&,
    const RunSummary& before) {
  std::string event = "result " + descriptor.name + " " +
                      outcome_word(outcome) + " before=" + counters(before);
  // The count is in nanoseconds: 250 ms is written as "250000000ns".
  if (duration.has_value()) {
    event += " " + std::to_string(duration->count()) + "ns";
  }
  record_.events.push_back(event);
  // Line and count are in place before the hook runs, so a result whose hook fails is still
  // recorded.
  ++record_.results;
  if (record_.on_result) return record_.on_result(descriptor);
  return {};
}

IoStatus RecordingFormatter::on_run_finish(const RunSummary& summary,
                                           bool* success) {
  record_.events.push_back("finish " + counters(summary) +
                           " total=" + std::to_string(summary.total));
  // Success depends on the failed count alone: ignored tests, or a total above the three counters,
  // do not clear it.
  record_.finished = summary;
  *success = summary.failed == 0;
  return {};
}

}  // namespace runner::support
