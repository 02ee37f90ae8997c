// The run loop: tests on named worker threads, at most N at a time, each
// result reported as it arrives.
#ifndef RUNNER_RUN_EXECUTE_H_
#define RUNNER_RUN_EXECUTE_H_

#include <functional>
#include <memory>

#include "runner/io_error.h"
#include "runner/options.h"
#include "runner/report_formatter.h"
#include "runner/test_types.h"

namespace runner {

// Builds the run's formatter once N is known (multithreaded: N > 1).
using FormatterFactory =
    std::function<std::unique_ptr<ReportFormatter>(bool multithreaded)>;

// Runs the selected tests. Returns the first I/O error of the report or the
// log; otherwise sets *success to the run's success flag. Internal failures
// (a bad GOLDEN_TEST_THREADS, a refused thread) end the process with 101.
IoStatus execute_run(const RunOptions& options, TestCatalogue catalogue,
                     const FormatterFactory& make_formatter, bool* success);

}  // namespace runner

#endif  // RUNNER_RUN_EXECUTE_H_
