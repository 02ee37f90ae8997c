// The JSON event stream: one JSON object per line, one line per report event.
#ifndef RUNNER_FORMATTERS_JSON_JSON_FORMATTER_H_
#define RUNNER_FORMATTERS_JSON_JSON_FORMATTER_H_

#include <memory>
#include <string>
#include <string_view>

#include "runner/output.h"
#include "runner/report_formatter.h"

namespace runner {

std::unique_ptr<ReportFormatter> make_json_formatter(Output& out,
                                                     bool show_output);

}  // namespace runner

#endif  // RUNNER_FORMATTERS_JSON_JSON_FORMATTER_H_
