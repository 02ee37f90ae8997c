// Test support: a report formatter that writes nothing and records each call
// as one line of text, for tests of the run loop and the listing.
#ifndef RUNNER_TESTING_RECORDING_FORMATTER_H_
#define RUNNER_TESTING_RECORDING_FORMATTER_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/report_formatter.h"

namespace runner::support {

// What a RecordingFormatter saw, in order, one line per call:
//   "list_start", "listed NAME: KIND" (+ " (ignored)"), "list_finish T/B/I",
//   "run_start N" (+ " seed"), "start NAME", "timeout NAME",
//   "result NAME OUTCOME before=P/F/I" (+ " Dns" with a duration; the
//   counters are those of the summary passed with the result),
//   "finish P/F/I total=N".
// It outlives the formatter, which a run may create and destroy itself.
struct FormatterRecord {
  std::vector<std::string> events;
  std::optional<RunSummary> finished;  // the summary of on_run_finish
  std::size_t results = 0;
  // Called on those calls; an error returned is the formatter's, and a
  // listed entry whose hook fails is not recorded.
  std::function<IoStatus(const TestDescriptor&)> on_listed;
  std::function<void(const TestDescriptor&)> on_start;
  std::function<void(const TestDescriptor&)> on_timeout;
  std::function<IoStatus(const TestDescriptor&)> on_result;
};

class RecordingFormatter final : public ReportFormatter {
 public:
  explicit RecordingFormatter(FormatterRecord& record) : record_(record) {}

  IoStatus on_discovery_start() override;
  IoStatus on_test_discovered(const TestDescriptor& descriptor,
                              std::string_view kind_word) override;
  IoStatus on_discovery_finish(const ListingCounts& counts) override;
  IoStatus on_run_start(std::size_t count,
                        std::optional<std::uint64_t> seed) override;
  IoStatus on_test_start(const TestDescriptor& descriptor) override;
  IoStatus on_test_timeout(const TestDescriptor& descriptor) override;
  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          const CapturedBytes& output,
                          const RunSummary& before) override;
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override;

 private:
  FormatterRecord& record_;
};

}  // namespace runner::support

#endif  // RUNNER_TESTING_RECORDING_FORMATTER_H_
