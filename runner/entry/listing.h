// Listing mode: the selected entries reported through a formatter (and the
// run log) instead of being run.
#ifndef RUNNER_ENTRY_LISTING_H_
#define RUNNER_ENTRY_LISTING_H_

#include "runner/io_error.h"
#include "runner/options.h"
#include "runner/report_formatter.h"
#include "runner/test_types.h"

namespace runner {

// Opens the run log first when options.logfile is set, then reports every
// selected entry in catalogue order and the counts. Returns the first I/O
// error of the formatter or the log; lines already written stay written.
[[nodiscard]] IoStatus list_entries(TestCatalogue catalogue,
                                    const RunOptions& options,
                                    ReportFormatter& formatter);

}  // namespace runner

#endif  // RUNNER_ENTRY_LISTING_H_
