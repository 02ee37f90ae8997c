// The human-readable console reports, pretty and terse, for runs and
// listings.
#ifndef RUNNER_CONSOLE_CONSOLE_REPORT_H_
#define RUNNER_CONSOLE_CONSOLE_REPORT_H_

#include <memory>

#include "runner/options.h"
#include "runner/report_formatter.h"

namespace runner {

// The pretty or terse report (by options.format; Json and Junit are not
// accepted here) on standard output, with colour decided once from
// options.color, capture and the terminal.
std::unique_ptr<ReportFormatter> make_console_report(const RunOptions& options,
                                                     bool multithreaded);

}  // namespace runner

#endif  // RUNNER_CONSOLE_CONSOLE_REPORT_H_
