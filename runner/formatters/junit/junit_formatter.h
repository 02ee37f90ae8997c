// The JUnit XML report: the declaration at run start, the whole document on
// one line at run finish.
#ifndef RUNNER_FORMATTERS_JUNIT_JUNIT_FORMATTER_H_
#define RUNNER_FORMATTERS_JUNIT_JUNIT_FORMATTER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runner/output.h"
#include "runner/report_formatter.h"

namespace runner {

std::unique_ptr<ReportFormatter> make_junit_formatter(Output& out,
                                                      bool show_output);

// Exported for tests only.
namespace detail {

// (classname, name) of a test case.
std::pair<std::string, std::string> junit_case_names(
    const TestDescriptor& descriptor);

}  // namespace detail

}  // namespace runner

#endif  // RUNNER_FORMATTERS_JUNIT_JUNIT_FORMATTER_H_
