// The one place that maps a report format to its formatter, for runs and for
// listings.
#ifndef RUNNER_ENTRY_FORMATTER_FACTORY_H_
#define RUNNER_ENTRY_FORMATTER_FACTORY_H_

#include <memory>

#include "platform/env.h"
#include "runner/options.h"
#include "runner/output.h"
#include "runner/report_formatter.h"

namespace runner {

// The formatter of a run, on standard output: pretty and terse console
// reports, JSON or JUnit by options.format.
// `env` is read for the terminal's description.
std::unique_ptr<ReportFormatter> make_run_formatter(
    const RunOptions& options, bool multithreaded,
    const platform::EnvReader& env);

// The formatter of a listing, on `out`: terse and JSON as for a run; pretty
// and JUnit (which has no listing of its own) list in the pretty form.
std::unique_ptr<ReportFormatter> make_listing_formatter(
    const RunOptions& options, const platform::EnvReader& env, Output& out);

}  // namespace runner

#endif  // RUNNER_ENTRY_FORMATTER_FACTORY_H_
