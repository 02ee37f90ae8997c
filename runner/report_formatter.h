// The interface every report format implements. One formatter per run, owned
// and called only by the runner's main thread.
#ifndef RUNNER_REPORT_FORMATTER_H_
#define RUNNER_REPORT_FORMATTER_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/io_error.h"
#include "runner/results.h"
#include "runner/test_types.h"

namespace runner {

// How long a test runs, with several at once, before on_test_timeout tells
// the formatter so (once per test).
inline constexpr std::chrono::seconds kLongRunningDelay{60};

class ReportFormatter {
 public:
  virtual ~ReportFormatter() = default;

  // Listing mode.
  virtual IoStatus on_discovery_start() = 0;
  virtual IoStatus on_test_discovered(const TestDescriptor& descriptor,
                                      std::string_view kind_word) = 0;
  virtual IoStatus on_discovery_finish(const ListingCounts& counts) = 0;

  // Running mode.
  virtual IoStatus on_run_start(std::size_t test_count,
                                std::optional<std::uint64_t> shuffle_seed) = 0;
  virtual IoStatus on_test_start(const TestDescriptor& descriptor) = 0;
  // The test has run for kLongRunningDelay (concurrent runs only).
  virtual IoStatus on_test_timeout(const TestDescriptor& descriptor) = 0;
  // One finished test, in the order results arrive. A test's captured output
  // reaches the formats by two roads:
  //  - `output` here: the bytes the test printed, as captured, in the
  //    capture buffer's pieces. The JSON stream writes them on the result's
  //    line; JUnit keeps a copy of those it will write for the document it
  //    writes at run finish. The console reports ignore it.
  //  - the lists of `summary` in on_run_finish (RunSummary::failures and the
  //    others, filled by record_result; passes only under --show-output): the
  //    same bytes plus, for a failure with a message, its "note: ..." line.
  //    The console reports' failure and success-output sections read these.
  // `summary` is the state before this result is counted. The run loop always
  // passes it, by contract, even though no format reads it today: a format
  // may count from it without keeping counters of its own.
  virtual IoStatus on_test_result(const TestDescriptor& descriptor,
                                  const TestOutcome& outcome,
                                  const std::optional<Duration>& duration,
                                  const CapturedBytes& output,
                                  const RunSummary& summary) = 0;
  // `summary` holds every counted result (see on_test_result). Sets *success
  // to (summary.failed == 0).
  virtual IoStatus on_run_finish(const RunSummary& summary, bool* success) = 0;
};

}  // namespace runner

#endif  // RUNNER_REPORT_FORMATTER_H_
