/*
 * Picks the formatter object for the requested report format; runs write to stdout_output(),
 * listings to the Output the caller passes in.
 */
#include "runner/entry/formatter_factory.h"

#include "runner/console/console_report.h"
#include "runner/formatters/json/json_formatter.h"
#include "runner/formatters/junit/junit_formatter.h"
#include "runner/output.h"

namespace runner {

std::unique_ptr<ReportFormatter> make_run_formatter(
    const RunOptions& options, bool multithreaded,
    const platform::EnvReader& env) {
  switch (options.format) {
    case ReportFormat::Pretty:
    case ReportFormat::Terse:
      return make_console_report(options, multithreaded, env, stdout_output());
    case ReportFormat::Json:
      return make_json_formatter(stdout_output(), options.show_output);
    case ReportFormat::Junit:
      return make_junit_formatter(stdout_output(), options.show_output);
  }
  // The switch has no default, so a format that no case names ends up here and the caller gets
  // null.
  return nullptr;
}

std::unique_ptr<ReportFormatter> make_listing_formatter(
    const RunOptions& options, const platform::EnvReader& env, Output& out) {
  // A copy, because options is const and the format may have to change: a JUnit listing is handed
  // on as Pretty.
  RunOptions listing = options;
  switch (options.format) {
    case ReportFormat::Json:
      return make_json_formatter(out, options.show_output);
    case ReportFormat::Terse:
      break;
    case ReportFormat::Pretty:
    case ReportFormat::Junit:
      listing.format = ReportFormat::Pretty;
      break;
  }
  // JSON has returned by now, so the format is Terse or Pretty here.
  return make_console_report(listing, /*multithreaded=*/false, env, out);
}

}  // namespace runner
