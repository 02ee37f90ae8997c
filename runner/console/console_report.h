// The human-readable console reports, pretty and terse, for runs and
// listings.
#ifndef RUNNER_CONSOLE_CONSOLE_REPORT_H_
#define RUNNER_CONSOLE_CONSOLE_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "runner/console/color_terminal.h"
#include "runner/console/console_writer.h"
#include "runner/options.h"
#include "runner/output.h"
#include "runner/report_formatter.h"

namespace runner {

// The pretty or terse report (by options.format; Json and Junit are not
// accepted here) on `out` (standard output or a listing's held output), with
// colour decided once from options.color, capture and the terminal of
// standard output (described as `env` says). The report holds the parts of
// a piece and writes each piece to `out` in one write.
std::unique_ptr<ReportFormatter> make_console_report(
    const RunOptions& options, bool multithreaded,
    const platform::EnvReader& env, Output& out);

// What the pretty and terse reports share: the terminal they write to, and
// the listing, run-start and timeout lines.
class ConsoleReport : public ReportFormatter {
 public:
  IoStatus on_discovery_start() override { return {}; }
  IoStatus on_test_discovered(const TestDescriptor& descriptor,
                              std::string_view kind_word) override {
    return writer_.write_listed(descriptor, kind_word);
  }
  IoStatus on_run_start(std::size_t test_count,
                        std::optional<std::uint64_t> shuffle_seed) override {
    return writer_.write_run_start(test_count, shuffle_seed);
  }
  IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
    return writer_.write_timeout(descriptor);
  }

 protected:
  // `pieces`, when given, is the output `terminal` writes to.
  ConsoleReport(std::unique_ptr<ColorTerminal> terminal, bool colorize,
                std::unique_ptr<HeldOutput> pieces)
      : pieces_(std::move(pieces)),
        terminal_(std::move(terminal)),
        writer_(*terminal_, colorize) {}

 private:
  // In the order of use: the writer writes to the terminal, the terminal to
  // the held pieces.
  std::unique_ptr<HeldOutput> pieces_;
  std::unique_ptr<ColorTerminal> terminal_;

 protected:
  ConsoleWriter writer_;
};

// One line per test; with one test at a time the name stands on screen while
// the test runs.
class PrettyConsoleReport final : public ConsoleReport {
 public:
  PrettyConsoleReport(std::unique_ptr<ColorTerminal> terminal, bool colorize,
                      bool multithreaded, std::optional<TimingSettings> timing,
                      std::unique_ptr<HeldOutput> pieces = nullptr);

  IoStatus on_discovery_finish(const ListingCounts& counts) override;
  IoStatus on_test_start(const TestDescriptor& descriptor) override;
  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          const CapturedBytes& output,
                          const RunSummary& summary) override;
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override;

 private:
  IoStatus add_time(const TestDescriptor& descriptor,
                    const std::optional<Duration>& duration);

  const bool multithreaded_;
  const std::optional<TimingSettings> timing_;
};

// One character per passing or ignored test on 88-column progress lines; a
// failed test on a line of its own.
class TerseConsoleReport final : public ConsoleReport {
 public:
  TerseConsoleReport(std::unique_ptr<ColorTerminal> terminal, bool colorize,
                     std::unique_ptr<HeldOutput> pieces = nullptr);

  IoStatus on_discovery_finish(const ListingCounts&) override { return {}; }
  IoStatus on_run_start(std::size_t test_count,
                        std::optional<std::uint64_t> shuffle_seed) override;
  IoStatus on_test_start(const TestDescriptor&) override { return {}; }
  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          const CapturedBytes& output,
                          const RunSummary& summary) override;
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override;

 private:
  IoStatus add_progress_end();

  std::size_t shown_count_ = 0;
  std::size_t column_ = 0;
  std::size_t total_count_ = 0;
};

}  // namespace runner

#endif  // RUNNER_CONSOLE_CONSOLE_REPORT_H_
