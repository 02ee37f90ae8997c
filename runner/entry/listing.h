// Listing mode: the selected entries reported through a formatter (and the
// run log) instead of being run.
#ifndef RUNNER_ENTRY_LISTING_H_
#define RUNNER_ENTRY_LISTING_H_

#include "runner/io_error.h"
#include "runner/options.h"
#include "runner/output.h"
#include "runner/report_formatter.h"
#include "runner/test_types.h"

namespace runner {

// Opens the run log first when options.logfile is set, then reports every
// selected entry in catalogue order and the counts. `formatter` writes to
// `out`, which the listing flushes: in batches of whole lines, or after every
// line when there is a run log, so that the log never holds a line the
// listing failed to write. Returns the first I/O error of the formatter, of
// `out` or of the log; lines already written stay written.
IoStatus list_entries(TestCatalogue catalogue, const RunOptions& options,
                      ReportFormatter& formatter, HeldOutput& out);

}  // namespace runner

#endif  // RUNNER_ENTRY_LISTING_H_
