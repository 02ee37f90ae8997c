// The pieces the pretty and terse reports share: every piece ends with a
// flush, which sends it out in one write when the terminal writes through a
// HeldOutput; coloured words are wrapped in the terminal's colour sequences
// only when colouring is on.
#ifndef RUNNER_CONSOLE_CONSOLE_WRITER_H_
#define RUNNER_CONSOLE_CONSOLE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "runner/console/color_terminal.h"
#include "runner/io_error.h"
#include "runner/results.h"
#include "runner/test_types.h"

namespace runner {

// How the end of a run lists the failed tests.
enum class FailureSections : std::uint8_t {
  // A "failures" section whenever a test failed.
  Failures,
  // The failures and those over their time limit ("failures (time limit
  // exceeded)") in sections apart, each only when it has a test.
  TimeLimitApart,
};

class ConsoleWriter {
 public:
  ConsoleWriter(ColorTerminal& terminal, bool colorize)
      : terminal_(terminal), colorize_(colorize) {}

  bool colorize() const { return colorize_; }

  // A whole piece: the text, then a flush.
  IoStatus write_plain(std::string_view text);
  IoStatus write_colored(std::string_view word, Color color);

  // Part of a piece, without the flush: a report builds one line from
  // several parts and ends it with end_piece().
  IoStatus add_plain(std::string_view text);
  IoStatus add_colored(std::string_view word, Color color);
  IoStatus end_piece();

  // "\nrunning {count} test[s][ (shuffle seed: {seed})]\n"
  IoStatus write_run_start(std::size_t count,
                           std::optional<std::uint64_t> seed);
  // "test {name} ... " or "test {name} - {mode} ... "
  IoStatus write_test_name(const TestDescriptor& descriptor);
  IoStatus add_test_name(const TestDescriptor& descriptor);
  // "test {name} has been running for over 60 seconds\n"
  IoStatus write_timeout(const TestDescriptor& descriptor);
  // The titled section of captured output blocks and sorted names.
  IoStatus write_results(std::string_view title, const ResultList& results);
  // "\ntest result: {verdict}. {counters}[; finished in {d}]\n\n"
  IoStatus write_run_result(const RunSummary& summary);
  // The end of a run: the successes section (with --show-output), the
  // failure sections, then the result line.
  IoStatus write_run_end(const RunSummary& summary, FailureSections sections);
  // "{name}: {kind}\n"
  IoStatus write_listed(const TestDescriptor& descriptor,
                        std::string_view kind_word);

 private:
  ColorTerminal& terminal_;
  const bool colorize_;
};

}  // namespace runner

#endif  // RUNNER_CONSOLE_CONSOLE_WRITER_H_
