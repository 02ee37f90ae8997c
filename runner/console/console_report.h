// The human-readable console reports, pretty and terse, for runs and
// listings.
#ifndef RUNNER_CONSOLE_CONSOLE_REPORT_H_
#define RUNNER_CONSOLE_CONSOLE_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "runner/console/color_terminal.h"
#include "runner/console/console_writer.h"
#include "runner/options.h"
#include "runner/report_formatter.h"

namespace runner {

// The pretty or terse report (by options.format; Json and Junit are not
// accepted here) on standard output, with colour decided once from
// options.color, capture and the terminal.
std::unique_ptr<ReportFormatter> make_console_report(const RunOptions& options,
                                                     bool multithreaded);

// One line per test; with one test at a time the name stands on screen while
// the test runs.
class PrettyConsoleReport final : public ReportFormatter {
 public:
  PrettyConsoleReport(std::unique_ptr<ColorTerminal> terminal, bool colorize,
                      bool multithreaded, std::optional<TimingSettings> timing);

  IoStatus on_discovery_start() override { return {}; }
  IoStatus on_test_discovered(const TestDescriptor& descriptor,
                              std::string_view kind_word) override;
  IoStatus on_discovery_finish(const ListingCounts& counts) override;
  IoStatus on_run_start(std::size_t test_count,
                        std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_test_start(const TestDescriptor& descriptor) override;
  IoStatus on_test_timeout(const TestDescriptor& descriptor) override;
  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          std::string_view output,
                          const RunSummary& summary) override;
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override;

 private:
  IoStatus write_time(const TestDescriptor& descriptor,
                      const std::optional<Duration>& duration);

  std::unique_ptr<ColorTerminal> terminal_;
  ConsoleWriter writer_;
  const bool multithreaded_;
  const std::optional<TimingSettings> timing_;
};

// One character per passing or ignored test on 88-column progress lines; a
// failed test on a line of its own.
class TerseConsoleReport final : public ReportFormatter {
 public:
  TerseConsoleReport(std::unique_ptr<ColorTerminal> terminal, bool colorize);

  IoStatus on_discovery_start() override { return {}; }
  IoStatus on_test_discovered(const TestDescriptor& descriptor,
                              std::string_view kind_word) override;
  IoStatus on_discovery_finish(const ListingCounts&) override { return {}; }
  IoStatus on_run_start(std::size_t test_count,
                        std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_test_start(const TestDescriptor&) override { return {}; }
  IoStatus on_test_timeout(const TestDescriptor& descriptor) override;
  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          std::string_view output,
                          const RunSummary& summary) override;
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override;

 private:
  IoStatus end_progress_line();

  std::unique_ptr<ColorTerminal> terminal_;
  ConsoleWriter writer_;
  std::size_t shown_count_ = 0;
  std::size_t column_ = 0;
  std::size_t total_count_ = 0;
};

}  // namespace runner

#endif  // RUNNER_CONSOLE_CONSOLE_REPORT_H_
