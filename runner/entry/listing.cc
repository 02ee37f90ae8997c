#include "runner/entry/listing.h"

#include <memory>
#include <string_view>

#include "runner/console/run_log.h"
#include "runner/results.h"
#include "runner/selection.h"

namespace runner {
namespace {

IoStatus list_selected(TestCatalogue catalogue, const RunOptions& options,
                       ReportFormatter& formatter, RunLog* log) {
  if (IoStatus status = formatter.on_discovery_start()) return status;
  ListingCounts counts;
  for (const SelectedEntry& entry : select_entries(catalogue, options)) {
    const bool benchmark = entry.body->is_benchmark();
    const std::string_view kind_word = benchmark ? "benchmark" : "test";
    ++(benchmark ? counts.benchmarks : counts.tests);
    if (entry.descriptor().ignore) ++counts.ignored;
    if (IoStatus status =
            formatter.on_test_discovered(entry.descriptor(), kind_word)) {
      return status;
    }
    if (log != nullptr) {
      if (IoStatus status = log_listed(*log, kind_word, entry.descriptor())) {
        return status;
      }
    }
  }
  return formatter.on_discovery_finish(counts);
}

}  // namespace

IoStatus list_entries(TestCatalogue catalogue, const RunOptions& options,
                      ReportFormatter& formatter) {
  std::unique_ptr<RunLog> log;
  if (options.logfile) {
    if (IoStatus status = open_run_log(*options.logfile, &log)) return status;
  }
  IoStatus status = list_selected(catalogue, options, formatter, log.get());
  if (log) close_run_log(log);
  return status;
}

}  // namespace runner
