/*
 * Turns a run into a JUnit XML document that can only be written once the totals are known. The
 * run start writes the XML declaration, each result is then stored without any output, and the run
 * finish builds the document as a list of string pieces and writes them in order. The suite's
 * counts come from the summary handed in at the end, whereas the test cases come from the stored
 * results, so the two need not match in number.
 */
#include "runner/formatters/junit/junit_formatter.h"

#include <cstddef>
#include <string>
#include <vector>

#include "runner/time/duration.h"

#include "text/xml.h"

namespace runner {
namespace {

using textkit::xml_attribute_text;
using textkit::xml_cdata_text;

// Holds the Output by reference, so the Output has to outlive the formatter.
class JunitXmlFormatter final : public ReportFormatter {
 public:
  JunitXmlFormatter(Output& out, bool show_output)
      : out_(out), show_output_(show_output) {}

  // Listing always uses the pretty form; these are never reached.
  IoStatus on_discovery_start() override { return not_implemented(); }
  IoStatus on_test_discovered(const TestDescriptor&,
                              std::string_view) override {
    return not_implemented();
  }
  IoStatus on_discovery_finish(const ListingCounts&) override {
    return not_implemented();
  }

  IoStatus on_run_start(std::size_t, std::optional<std::uint64_t>) override {
    // No newline follows the declaration; the only one in the report is the last piece written by
    // on_run_finish.
    return out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  }
  IoStatus on_test_start(const TestDescriptor&) override { return {}; }
  // A timeout notice needs no entry of its own, because the result that follows carries the
  // TimeLimitExceeded outcome.
  IoStatus on_test_timeout(const TestDescriptor&) override { return {}; }

  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          const CapturedBytes& output,
                          const RunSummary& /*summary*/) override {
    // The document is written whole at the end; until then each result is
    // kept as the run loop reported it, its output only when the document
    // will show it.
    const bool output_shown =
        outcome.kind == TestOutcome::Kind::Failed ||
        outcome.kind == TestOutcome::Kind::FailedWithMessage ||
        (outcome.kind == TestOutcome::Kind::Ok && show_output_);
    // The size is read before the element is added, so it is the result's zero-based index. Output
    // of a test over its time limit is dropped here, in step with add_test_case, which writes none
    // for that outcome.
    results_.push_back({results_.size(), descriptor, outcome, duration,
                        output_shown ? output : CapturedBytes()});
    return {};
  }

  // The verdict is stored before anything is written, so the caller has it even when a write
  // fails.
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override {
    *success = summary.failed == 0;
    // Taking the results out before the first write leaves the formatter empty on every path,
    // including a failed write, so a later run starts again at index 0 and does not repeat old
    // test cases.
    const std::vector<FinishedTest> results = std::move(results_);
    results_.clear();
    // Ignored tests count in "tests" and "skipped" but get no element of their own: 7 tests with 2
    // ignored give at most 5 test cases. A run that stopped early still states the full total.
    std::vector<std::string> pieces = {
        "<testsuites>",
        "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" "
        "failures=\"" +
            std::to_string(summary.failed) + "\" tests=\"" +
            std::to_string(summary.total) + "\" skipped=\"" +
            std::to_string(summary.ignored) + "\" >",
    };
    for (const auto& result : results)
      add_test_case(result, &pieces);
    for (const char* tail : {"<system-out/>", "<system-err/>", "</testsuite>",
                             "</testsuites>", "\n"}) {
      pieces.emplace_back(tail);
    }
    for (const auto& piece : pieces) {
      // The first failed write ends the report, and the pieces after it are not tried.
      if (IoStatus status = out_.write(piece); !status.ok()) return status;
    }
    return {};
  }

 private:
  static IoStatus not_implemented() {
    return IoError{IoErrorKind::NotFound, std::nullopt, "not yet implemented!"};
  }

  // Appends the pieces of one test case, or nothing at all for an ignored test.
  void add_test_case(const FinishedTest& result,
                     std::vector<std::string>* pieces) const {
    if (result.outcome.kind == TestOutcome::Kind::Ignored) return;
    const auto [class_name, name] = detail::junit_case_names(result.descriptor);
    // The opening tag is left without its closing bracket, since a passing test without output
    // ends it with "/>" and the other outcomes with ">". A result without a duration gets
    // time="0".
    std::string head =
        "<testcase classname=\"" + xml_attribute_text(class_name) +
        "\" name=\"" + xml_attribute_text(name) + "\" time=\"" +
        format_seconds_shortest(result.duration.value_or(Duration{})) + "\"";
    // Used by the two failure kinds; empty output adds no <system-out> element at all.
    const auto add_output_block = [&] {
      if (result.output.empty()) return;
      pieces->emplace_back("<system-out>");
      pieces->push_back(xml_cdata_text(result.output.str()));
      pieces->emplace_back("</system-out>");
    };
    switch (result.outcome.kind) {
      case TestOutcome::Kind::Ok:
        pieces->push_back(std::move(head));
        // Returns early because the self-closed tag must not be followed by the closing
        // </testcase> below.
        if (result.output.empty() || !show_output_) {
          pieces->emplace_back("/>");
          return;
        }
        pieces->emplace_back("><system-out>");
        pieces->push_back(xml_cdata_text(result.output.str()));
        pieces->emplace_back("</system-out>");
        break;
      case TestOutcome::Kind::Failed:
        pieces->push_back(head + ">");
        pieces->emplace_back("<failure type=\"assert\"/>");
        add_output_block();
        break;
      case TestOutcome::Kind::FailedWithMessage:
        pieces->push_back(head + ">");
        pieces->push_back("<failure message=\"" +
                          xml_attribute_text(result.outcome.message) +
                          "\" type=\"assert\"/>");
        add_output_block();
        break;
      case TestOutcome::Kind::TimeLimitExceeded:
        pieces->push_back(head + ">");
        pieces->emplace_back("<failure type=\"timeout\"/>");
        break;
      case TestOutcome::Kind::Ignored:
        return;
    }
    pieces->emplace_back("</testcase>");
  }

  Output& out_;
  const bool show_output_;
  // In the order reported; filled by on_test_result and emptied by on_run_finish.
  std::vector<FinishedTest> results_;
};

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a TestKind is added. Unknown leaves the switch and shares the final return.
std::pair<std::string, std::string> detail::junit_case_names(
    const TestDescriptor& descriptor) {
  switch (descriptor.kind) {
    case TestKind::Unit:
      return {"unit", descriptor.name};
    case TestKind::Integration:
      return {"integration", descriptor.name};
    case TestKind::Doctest:
      return {"doctest", descriptor.name};
    case TestKind::Unknown:
      break;
  }
  return {"unknown", descriptor.name};
}

std::unique_ptr<ReportFormatter> make_junit_formatter(Output& out,
                                                      bool show_output) {
  return std::make_unique<JunitXmlFormatter>(out, show_output);
}

}  // namespace runner
