#include "runner/formatters/junit/junit_formatter.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace runner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// XML 1.0 forbids C0 controls other than tab, line feed and carriage return,
// and U+FFFE and U+FFFF; a reader rejects the whole document for one of them.
// `text` must be valid UTF-8. Calls `append` with runs of allowed text and
// with U+FFFD for each forbidden character.
template <typename Append>
void replace_forbidden(std::string_view text, Append&& append) {
  std::size_t plain_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      length = 1;
    } else if (byte == 0xEF && text.substr(i, 2) == "\xEF\xBF" &&
               i + 2 < text.size() &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      length = 3;
    }
    if (length == 0) {
      ++i;
      continue;
    }
    append(text.substr(plain_start, i - plain_start));
    append(kReplacement);
    i += length;
    plain_start = i;
  }
  append(text.substr(plain_start));
}

std::string replace_all(std::string_view text, std::string_view from,
                        std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    result.append(text.substr(start, found - start));
    result.append(to);
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

// An attribute value: the texts of this system never hold markup, but a
// quote, an ampersand or a line break must not break the document or its
// single line.
std::string attribute_text(std::string_view text) {
  std::string escaped;
  replace_forbidden(platform::utf8_lossy(text), [&](std::string_view piece) {
    for (const char c : piece) {
      switch (c) {
        case '&':
          escaped += "&amp;";
          break;
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        case '"':
          escaped += "&quot;";
          break;
        case '\n':
          escaped += "&#xA;";
          break;
        default:
          escaped += c;
          break;
      }
    }
  });
  return escaped;
}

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
    return out_.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  }
  IoStatus on_test_start(const TestDescriptor&) override { return {}; }
  IoStatus on_test_timeout(const TestDescriptor&) override { return {}; }

  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          std::string_view output,
                          const RunSummary& /*summary*/) override {
    // The document is written whole at the end; until then each result is
    // kept as the run loop reported it.
    results_.push_back(
        {results_.size(), descriptor, outcome, duration, std::string(output)});
    return {};
  }

  IoStatus on_run_finish(const RunSummary& summary, bool* success) override {
    *success = summary.failed == 0;
    const std::vector<FinishedTest> results = std::move(results_);
    results_.clear();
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
      if (IoStatus status = out_.write(piece)) return status;
    }
    return {};
  }

 private:
  static IoStatus not_implemented() {
    return IoError{IoErrorKind::NotFound, std::nullopt, "not yet implemented!"};
  }

  void add_test_case(const FinishedTest& result,
                     std::vector<std::string>* pieces) const {
    if (result.outcome.kind == TestOutcome::Kind::Ignored) return;
    const auto [class_name, name] = junit_case_names(result.descriptor);
    std::string head =
        "<testcase classname=\"" + attribute_text(class_name) + "\" name=\"" +
        attribute_text(name) + "\" time=\"" +
        format_seconds_shortest(result.duration.value_or(Duration{})) + "\"";
    const auto add_output_block = [&] {
      if (result.output.empty()) return;
      pieces->emplace_back("<system-out>");
      pieces->push_back(cdata_text(result.output));
      pieces->emplace_back("</system-out>");
    };
    switch (result.outcome.kind) {
      case TestOutcome::Kind::Ok:
        pieces->push_back(std::move(head));
        if (result.output.empty() || !show_output_) {
          pieces->emplace_back("/>");
          return;
        }
        pieces->emplace_back("><system-out>");
        pieces->push_back(cdata_text(result.output));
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
                          attribute_text(result.outcome.message) +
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
  std::vector<FinishedTest> results_;
};

}  // namespace

std::pair<std::string, std::string> junit_case_names(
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

std::string cdata_text(std::string_view bytes) {
  std::string text;
  replace_forbidden(platform::utf8_lossy(bytes),
                    [&](std::string_view piece) { text.append(piece); });
  text = replace_all(text, "]]>", "]]]]><![CDATA[>");
  text = replace_all(text, "<?", "<]]><![CDATA[?");
  // One section per line, joined by "&#xA;". Only the sections left empty
  // between two line feeds are dropped: removing every empty-looking
  // "<![CDATA[]]>" afterwards would also eat output that itself ends a line
  // with "<![CDATA[", and turn the line feed after it into text.
  std::string result;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const bool last = end == std::string_view::npos;
    if (!first) result += "&#xA;";
    if (first || last || !line.empty()) {
      result.append("<![CDATA[").append(line).append("]]>");
    }
    if (last) return result;
    rest.remove_prefix(end + 1);
  }
}

std::unique_ptr<ReportFormatter> make_junit_formatter(Output& out,
                                                      bool show_output) {
  return std::make_unique<JunitXmlFormatter>(out, show_output);
}

}  // namespace runner
