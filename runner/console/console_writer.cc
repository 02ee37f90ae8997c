/*
 * Builds the text of a test run's console report and passes it to a ColorTerminal. The add_
 * methods hand over parts of a piece, and the write_ methods end theirs with a flush, so a caller
 * can add several parts and let one write_ call finish them. Nothing here records that a piece is
 * open: the order of calls alone decides what lands on a line. The first terminal call that fails
 * ends the method, and its status goes back to the caller.
 */
#include "runner/console/console_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runner/report_formatter.h"
#include "runner/time/duration.h"

#include "text/utf8.h"

namespace runner {
namespace {

// The order of the checks is the precedence: an ignored test gets no mode even if it should also
// panic, and "compile fail" wins over "compile". An empty result means no suffix. The views point
// at literals, so they stay valid after the return.
std::string_view test_mode(const TestDescriptor& descriptor) {
  if (descriptor.ignore) return {};
  if (descriptor.should_panic != ShouldPanic::No) return "should panic";
  if (descriptor.build_must_fail) return "compile fail";
  if (descriptor.build_only) return "compile";
  return {};
}

}  // namespace

IoStatus ConsoleWriter::write_plain(std::string_view text) {
  if (IoStatus status = add_plain(text); !status.ok()) return status;
  return end_piece();
}

IoStatus ConsoleWriter::write_colored(std::string_view word, Color color) {
  if (IoStatus status = add_colored(word, color); !status.ok()) return status;
  return end_piece();
}

IoStatus ConsoleWriter::add_plain(std::string_view text) {
  return terminal_.write(text);
}

IoStatus ConsoleWriter::add_colored(std::string_view word, Color color) {
  if (colorize_) {
    // The cast ties the values of Color to the numbers set_foreground takes, so renumbering the
    // enum changes the colours shown.
    if (IoStatus status = terminal_.set_foreground(static_cast<int>(color));
        !status.ok()) {
      return status;
    }
  }
  if (IoStatus status = terminal_.write(word); !status.ok()) return status;
  // The reset belongs to the coloured part itself, so that plain text added next, such as the
  // counters after the verdict, does not take on its colour.
  if (colorize_) return terminal_.reset();
  return {};
}

IoStatus ConsoleWriter::end_piece() {
  // Also sends out parts left by earlier add_ calls, not just the latest one.
  return terminal_.flush();
}

IoStatus ConsoleWriter::write_run_start(std::size_t count,
                                        std::optional<std::uint64_t> seed) {
  // Only a count of 1 is singular: 0 gives "running 0 tests".
  std::string text =
      "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
  if (seed.has_value()) {
    text += " (shuffle seed: " + std::to_string(*seed) + ")";
  }
  text += '\n';
  return write_plain(text);
}

IoStatus ConsoleWriter::write_test_name(const TestDescriptor& descriptor) {
  if (IoStatus status = add_test_name(descriptor); !status.ok()) return status;
  return end_piece();
}

IoStatus ConsoleWriter::add_test_name(const TestDescriptor& descriptor) {
  // Its parts go to the held piece as they are, without a string built for
  // them: this runs once per test.
  if (IoStatus status = add_plain("test "); !status.ok()) return status;
  if (IoStatus status = add_plain(descriptor.name); !status.ok()) return status;
  const std::string_view mode = test_mode(descriptor);
  if (!mode.empty()) {
    if (IoStatus status = add_plain(" - "); !status.ok()) return status;
    if (IoStatus status = add_plain(mode); !status.ok()) return status;
  }
  return add_plain(" ... ");
}

IoStatus ConsoleWriter::write_timeout(const TestDescriptor& descriptor) {
  return write_plain("test " + descriptor.name + " has been running for over " +
                     std::to_string(kLongRunningDelay.count()) + " seconds\n");
}

IoStatus ConsoleWriter::write_results(std::string_view title,
                                      const ResultList& results) {
  // Built by appending: g++ 12 at -O3 takes a literal + std::string for an
  // overlapping copy (-Wrestrict).
  std::string header = "\n";
  header += title;
  header += ":\n";
  // The header goes out here and again before the names, so a section with output shows its title
  // twice. Empty results still print both headers, with nothing under them.
  if (IoStatus status = write_plain(header); !status.ok()) return status;
  std::string blocks;
  for (const auto& [descriptor, output] : results) {
    // A test without output gets no block but is still named in the list below.
    if (output.empty()) continue;
    blocks += "---- " + descriptor.name + " stdout ----\n";
    blocks += textkit::utf8_lossy(output.str());
    blocks += '\n';
  }
  if (!blocks.empty()) {
    if (IoStatus status = write_plain("\n"); !status.ok()) return status;
    if (IoStatus status = write_plain(blocks); !status.ok()) return status;
  }
  if (IoStatus status = write_plain(header); !status.ok()) return status;
  std::vector<std::string_view> names;
  names.reserve(results.size());
  // Bound by reference because the views must point into `results`; a copied entry would leave
  // them dangling.
  for (const auto& entry : results)
    names.push_back(entry.first.name);
  // Sorts only the views: the output blocks above keep the order of `results`.
  std::sort(names.begin(), names.end());
  std::string lines;
  for (const std::string_view name : names) {
    lines += "    ";
    lines += name;
    lines += '\n';
  }
  if (lines.empty()) return {};
  return write_plain(lines);
}

IoStatus ConsoleWriter::write_run_result(const RunSummary& summary) {
  if (IoStatus status = add_plain("\ntest result: "); !status.ok()) {
    return status;
  }
  // The verdict depends on the failed count alone. It is added without a flush, and the final
  // write_plain sends it out with the counters.
  IoStatus verdict = summary.failed == 0 ? add_colored("ok", Color::Green)
                                         : add_colored("FAILED", Color::Red);
  if (!verdict.ok()) return verdict;
  std::string text = ". " + std::to_string(summary.passed) + " passed; " +
                     std::to_string(summary.failed) + " failed; " +
                     std::to_string(summary.ignored) + " ignored; " +
                     std::to_string(summary.measured) + " measured; " +
                     std::to_string(summary.filtered_out) + " filtered out";
  if (summary.run_duration.has_value()) {
    text += "; finished in " + format_run_duration(*summary.run_duration);
  }
  text += "\n\n";
  return write_plain(text);
}

IoStatus ConsoleWriter::write_run_end(const RunSummary& summary,
                                      FailureSections sections) {
  if (summary.show_output) {
    if (IoStatus status = write_results("successes", summary.passes);
        !status.ok()) {
      return status;
    }
  }
  if (summary.failed != 0) {
    // With failed = 2, both in time_failures and `failures` empty, Failures mode still prints a
    // "failures" section without names, while TimeLimitApart skips it and prints only the time
    // limit section.
    if (sections == FailureSections::Failures || !summary.failures.empty()) {
      if (IoStatus status = write_results("failures", summary.failures);
          !status.ok()) {
        return status;
      }
    }
    if (sections == FailureSections::TimeLimitApart &&
        !summary.time_failures.empty()) {
      if (IoStatus status = write_results("failures (time limit exceeded)",
                                          summary.time_failures);
          !status.ok()) {
        return status;
      }
    }
  }
  return write_run_result(summary);
}

IoStatus ConsoleWriter::write_listed(const TestDescriptor& descriptor,
                                     std::string_view kind_word) {
  // A listing can be long: its parts go out as they are, without a string
  // built per line.
  for (const std::string_view part :
       {std::string_view(descriptor.name), std::string_view(": "), kind_word,
        std::string_view("\n")}) {
    if (IoStatus status = add_plain(part); !status.ok()) return status;
  }
  // One flush per listed test, after the line feed.
  return end_piece();
}

}  // namespace runner
