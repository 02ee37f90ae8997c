/*
 * Reports listings and runs as JSON, one object per line for each event. The member helpers each
 * make one "key": value piece, Line joins the pieces, and the finished line goes to the Output in
 * a single write whose status is returned to the caller. The formatter keeps no state between
 * events, so counts and durations come from the arguments of each call.
 */
#include "runner/formatters/json/json_formatter.h"

#include <cstddef>
#include <string>

#include "runner/time/duration.h"

#include "text/json.h"
#include "text/utf8.h"

namespace runner {
namespace {

// Free text from the catalogue, a message or captured output, as a JSON
// string value. Text that is not valid UTF-8 gets U+FFFD for each maximal
// invalid sequence, so no line ever stops being readable as JSON.
std::string quoted(std::string_view text) {
  std::string value = "\"";
  // Invalid UTF-8 is replaced before escaping, so the escaper works on valid text. For "bad
  // \xff\xc3( end", \xff and the cut-off \xc3 become one U+FFFD each and the "(" stays.
  value +=
      textkit::json_escape(textkit::utf8_lossy(text), textkit::JsonDel::Escape);
  value += '"';
  return value;
}

// Only the value is escaped. The key goes in as it stands, so it must hold no quote, backslash or
// control character.
std::string string_member(std::string_view key, std::string_view text) {
  std::string member = "\"";
  member += key;
  member += "\": ";
  member += quoted(text);
  return member;
}

// A fixed word, written as it stands.
std::string word_member(std::string_view key, std::string_view word) {
  std::string member = "\"";
  member += key;
  member += "\": \"";
  member += word;
  member += '"';
  return member;
}

// The parameter is wide enough for a 64-bit shuffle seed as well as for the counts, and the digits
// are written in full.
std::string number_member(std::string_view key, unsigned long long value) {
  std::string member = "\"";
  member += key;
  member += "\": ";
  member += std::to_string(value);
  return member;
}

std::string bool_member(std::string_view key, bool value) {
  std::string member = "\"";
  member += key;
  member += "\": ";
  member += value ? "true" : "false";
  return member;
}

// The seconds go in without quotes, so the formatted text has to be a valid JSON number with no
// unit.
std::string seconds_member(std::string_view key, Duration duration) {
  std::string member = "\"";
  member += key;
  member += "\": ";
  member += format_seconds_shortest(duration);
  return member;
}

// Builds "{ member, member }\n" in memory so the line goes out in one write.
class Line {
 public:
  Line& add(const std::string& member) {
    // A size of 1 means that only the opening brace is there, so the first member follows a space
    // and later ones a comma: members a and b give "{ a, b }".
    text_ += text_.size() == 1 ? " " : ", ";
    text_ += member;
    return *this;
  }
  // Closes the object inside text_ itself, so call it once per Line, after the last add.
  IoStatus write_to(Output& out) {
    text_ += " }\n";
    return out.write(text_);
  }

 private:
  std::string text_ = "{";
};

// The three kinds of failure share one word; on_test_result adds a message or a reason that tells
// two of them apart. Without a default label, compilers can warn about a kind missing from the
// switch.
std::string_view result_word(TestOutcome::Kind kind) {
  switch (kind) {
    case TestOutcome::Kind::Ok:
      return "ok";
    case TestOutcome::Kind::Ignored:
      return "ignored";
    case TestOutcome::Kind::Failed:
    case TestOutcome::Kind::FailedWithMessage:
    case TestOutcome::Kind::TimeLimitExceeded:
      break;
  }
  return "failed";
}

class JsonEventFormatter final : public ReportFormatter {
 public:
  JsonEventFormatter(Output& out, bool show_output)
      : out_(out), show_output_(show_output) {}

  IoStatus on_discovery_start() override {
    return Line()
        .add(word_member("type", "suite"))
        .add(word_member("event", "discovery"))
        .write_to(out_);
  }

  // The ignore_message member is written even without a reason, as an empty string, whereas a
  // result line leaves its message out.
  IoStatus on_test_discovered(const TestDescriptor& descriptor,
                              std::string_view kind_word) override {
    return Line()
        .add(word_member("type", kind_word))
        .add(word_member("event", "discovered"))
        .add(string_member("name", descriptor.name))
        .add(bool_member("ignore", descriptor.ignore))
        .add(string_member("ignore_message",
                           descriptor.ignore_message().value_or("")))
        .add(string_member("source_path", descriptor.source_path))
        .add(number_member("start_line", descriptor.start_line))
        .add(number_member("start_col", descriptor.start_col))
        .add(number_member("end_line", descriptor.end_line))
        .add(number_member("end_col", descriptor.end_col))
        .write_to(out_);
  }

  // Ignored entries are already among the tests or benchmarks, so the total does not add them
  // again: 3 tests, 1 benchmark and 1 ignored give 4.
  IoStatus on_discovery_finish(const ListingCounts& counts) override {
    return Line()
        .add(word_member("type", "suite"))
        .add(word_member("event", "completed"))
        .add(number_member("tests", counts.tests))
        .add(number_member("benchmarks", counts.benchmarks))
        .add(number_member("total", counts.tests + counts.benchmarks))
        .add(number_member("ignored", counts.ignored))
        .write_to(out_);
  }

  IoStatus on_run_start(std::size_t test_count,
                        std::optional<std::uint64_t> shuffle_seed) override {
    Line line;
    line.add(word_member("type", "suite"))
        .add(word_member("event", "started"))
        .add(number_member("test_count", test_count));
    // Tests whether a seed is present, not its value, so a seed of 0 is still reported.
    if (shuffle_seed) line.add(number_member("shuffle_seed", *shuffle_seed));
    return line.write_to(out_);
  }

  IoStatus on_test_start(const TestDescriptor& descriptor) override {
    return test_event("started", descriptor);
  }

  // A notice that the test is running long, not its result: a result line can still follow.
  IoStatus on_test_timeout(const TestDescriptor& descriptor) override {
    return test_event("timeout", descriptor);
  }

  IoStatus on_test_result(const TestDescriptor& descriptor,
                          const TestOutcome& outcome,
                          const std::optional<Duration>& duration,
                          const CapturedBytes& output,
                          const RunSummary& /*summary*/) override {
    Line line;
    line.add(word_member("type", "test"))
        .add(string_member("name", descriptor.name))
        .add(word_member("event", result_word(outcome.kind)));
    if (duration) line.add(seconds_member("exec_time", *duration));
    // A passing test's output appears only with show_output_; for other kinds, output that is not
    // empty is written regardless.
    if (!output.empty() &&
        (outcome.kind != TestOutcome::Kind::Ok || show_output_)) {
      line.add(string_member("stdout", output.str()));
    }
    switch (outcome.kind) {
      case TestOutcome::Kind::FailedWithMessage:
        line.add(string_member("message", outcome.message));
        break;
      case TestOutcome::Kind::Ignored:
        if (descriptor.ignore_message()) {
          line.add(string_member("message", *descriptor.ignore_message()));
        }
        break;
      case TestOutcome::Kind::TimeLimitExceeded:
        line.add(word_member("reason", "time limit exceeded"));
        break;
      case TestOutcome::Kind::Ok:
      case TestOutcome::Kind::Failed:
        break;
    }
    return line.write_to(out_);
  }

  // The flag is set before the write, so the caller has it even when the line cannot be written.
  // Only failures count against a run: one with no tests, or with ignored tests alone, is "ok".
  IoStatus on_run_finish(const RunSummary& summary, bool* success) override {
    *success = summary.failed == 0;
    Line line;
    line.add(word_member("type", "suite"))
        .add(word_member("event", *success ? "ok" : "failed"))
        .add(number_member("passed", summary.passed))
        .add(number_member("failed", summary.failed))
        .add(number_member("ignored", summary.ignored))
        .add(number_member("measured", summary.measured))
        .add(number_member("filtered_out", summary.filtered_out));
    if (summary.run_duration) {
      line.add(seconds_member("exec_time", *summary.run_duration));
    }
    return line.write_to(out_);
  }

 private:
  // Start and timeout lines: "event" comes before "name".
  IoStatus test_event(std::string_view event,
                      const TestDescriptor& descriptor) {
    // Result lines have these two members the other way round, so readers should find them by key
    // and not by position.
    return Line()
        .add(word_member("type", "test"))
        .add(word_member("event", event))
        .add(string_member("name", descriptor.name))
        .write_to(out_);
  }

  Output& out_;
  const bool show_output_;
};

}  // namespace

// The formatter refers to `out` without owning it, so `out` must outlive the returned object.
std::unique_ptr<ReportFormatter> make_json_formatter(Output& out,
                                                     bool show_output) {
  return std::make_unique<JsonEventFormatter>(out, show_output);
}

}  // namespace runner
