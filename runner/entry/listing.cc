#include "runner/entry/listing.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "runner/console/run_log.h"
#include "runner/results.h"
#include "runner/selection.h"

namespace runner {
namespace {

// Without a run log, listed lines go out in writes of about this many bytes.
constexpr std::size_t kBatchBytes = std::size_t{64} * 1024;

IoStatus list_selected(TestCatalogue catalogue, const RunOptions& options,
                       ReportFormatter& formatter, HeldOutput& out,
                       RunLog* log) {
  // With a log, each line is written before its log line, one by one, so a
  // failure of either leaves both with the same lines.
  const std::size_t batch = log != nullptr ? 0 : kBatchBytes;
  // A formatter's own error still lets out the lines before it.
  const auto formatter_error = [&out](IoStatus status) {
    (void)out.flush();
    return status;
  };
  if (IoStatus status = formatter.on_discovery_start(); !status.ok()) {
    return formatter_error(status);
  }
  if (out.held_size() >= batch) {
    if (IoStatus status = out.flush(); !status.ok()) return status;
  }
  ListingCounts counts;
  // The catalogue is walked in place rather than through a selection: a
  // listing needs no more than each selected descriptor, one at a time.
  for (const CatalogueEntry& entry : catalogue) {
    if (!is_selected(entry, options)) continue;
    const TestDescriptor* descriptor = &entry.descriptor;
    std::optional<TestDescriptor> unignored;
    if (runs_unignored(entry.descriptor, options)) {
      unignored.emplace(entry.descriptor).ignore = false;
      descriptor = &*unignored;
    }
    const bool benchmark = entry.body.is_benchmark();
    const std::string_view kind_word = benchmark ? "benchmark" : "test";
    ++(benchmark ? counts.benchmarks : counts.tests);
    if (descriptor->ignore) ++counts.ignored;
    if (IoStatus status = formatter.on_test_discovered(*descriptor, kind_word);
        !status.ok()) {
      return formatter_error(status);
    }
    if (out.held_size() >= batch) {
      if (IoStatus status = out.flush(); !status.ok()) return status;
    }
    if (log != nullptr) {
      if (IoStatus status = log_listed(*log, kind_word, *descriptor);
          !status.ok()) {
        return status;
      }
    }
  }
  if (IoStatus status = formatter.on_discovery_finish(counts); !status.ok()) {
    return formatter_error(status);
  }
  return out.flush();
}

}  // namespace

IoStatus list_entries(TestCatalogue catalogue, const RunOptions& options,
                      ReportFormatter& formatter, HeldOutput& out) {
  std::unique_ptr<RunLog> log;
  if (options.logfile) {
    if (IoStatus status = open_run_log(*options.logfile, &log); !status.ok()) {
      return status;
    }
  }
  return list_selected(catalogue, options, formatter, out, log.get());
}

}  // namespace runner
