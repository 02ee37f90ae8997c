#include "runner/console/console_writer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runner/report_formatter.h"

#include "text/utf8.h"

namespace runner {
namespace {

std::string_view test_mode(const TestDescriptor& descriptor) {
  if (descriptor.ignore) return {};
  if (descriptor.should_panic != ShouldPanic::No) return "should panic";
  if (descriptor.build_must_fail) return "compile fail";
  if (descriptor.build_only) return "compile";
  return {};
}

}  // namespace

IoStatus ConsoleWriter::write_plain(std::string_view text) {
  if (IoStatus status = terminal_.write(text)) return status;
  return terminal_.flush();
}

IoStatus ConsoleWriter::write_colored(std::string_view word, Color color) {
  if (colorize_) {
    if (IoStatus status = terminal_.set_foreground(static_cast<int>(color))) {
      return status;
    }
  }
  if (IoStatus status = terminal_.write(word)) return status;
  if (colorize_) {
    if (IoStatus status = terminal_.reset()) return status;
  }
  return terminal_.flush();
}

IoStatus ConsoleWriter::write_run_start(std::size_t count,
                                        std::optional<std::uint64_t> seed) {
  std::string text =
      "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
  if (seed.has_value()) {
    text += " (shuffle seed: " + std::to_string(*seed) + ")";
  }
  text += '\n';
  return write_plain(text);
}

IoStatus ConsoleWriter::write_test_name(const TestDescriptor& descriptor) {
  std::string text = "test " + descriptor.name;
  const std::string_view mode = test_mode(descriptor);
  if (!mode.empty()) {
    text += " - ";
    text += mode;
  }
  text += " ... ";
  return write_plain(text);
}

IoStatus ConsoleWriter::write_timeout(const TestDescriptor& descriptor) {
  return write_plain("test " + descriptor.name + " has been running for over " +
                     std::to_string(kLongRunningDelay.count()) + " seconds\n");
}

IoStatus ConsoleWriter::write_results(std::string_view title,
                                      const ResultList& results) {
  const std::string header = "\n" + std::string(title) + ":\n";
  if (IoStatus status = write_plain(header)) return status;
  std::string blocks;
  for (const auto& [descriptor, output] : results) {
    if (output.empty()) continue;
    blocks += "---- " + descriptor.name + " stdout ----\n";
    blocks += textkit::utf8_lossy(output.str());
    blocks += '\n';
  }
  if (!blocks.empty()) {
    if (IoStatus status = write_plain("\n")) return status;
    if (IoStatus status = write_plain(blocks)) return status;
  }
  if (IoStatus status = write_plain(header)) return status;
  std::vector<std::string_view> names;
  names.reserve(results.size());
  for (const auto& entry : results)
    names.push_back(entry.first.name);
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    if (IoStatus status = write_plain("    " + std::string(name) + "\n")) {
      return status;
    }
  }
  return {};
}

IoStatus ConsoleWriter::write_run_result(const RunSummary& summary) {
  if (IoStatus status = write_plain("\ntest result: ")) return status;
  const IoStatus verdict = summary.failed == 0
                               ? write_colored("ok", Color::Green)
                               : write_colored("FAILED", Color::Red);
  if (verdict) return verdict;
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

IoStatus ConsoleWriter::write_listed(const TestDescriptor& descriptor,
                                     std::string_view kind_word) {
  return write_plain(descriptor.name + ": " + std::string(kind_word) + "\n");
}

}  // namespace runner
