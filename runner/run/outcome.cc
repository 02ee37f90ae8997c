#include "runner/run/outcome.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "text/utf8.h"

namespace runner {
namespace {

// `text` in double quotes with `\`, `"` and control characters escaped,
// for the must-fail notes: decoded as UTF-8 first (invalid bytes become
// U+FFFD), C1 controls escaped too, NUL as \0, hex digits without padding.
// Not text_debug (runner/api/check.h): the two forms are part of different
// messages that readers and tools already match byte for byte.
std::string quoted_form(std::string_view text) {
  // Lossy decoding first: the escaped text is always well-formed UTF-8.
  const std::string valid = textkit::utf8_lossy(text);
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t start = pos;
    char32_t c = 0;
    pos += textkit::decode_utf8(valid, pos, &c);
    switch (c) {
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string digits;
      auto rest = static_cast<std::uint32_t>(c);
      do {
        digits.insert(digits.begin(), kHex[rest & 0xFU]);
        rest >>= 4;
      } while (rest != 0);
      out += "\\u{" + digits + "}";
    } else {
      out.append(valid, start, pos - start);
    }
  }
  out += '"';
  return out;
}

}  // namespace

TestOutcome compute_outcome(const TestDescriptor& descriptor,
                            const BodyEnd& end,
                            const std::optional<TimingSettings>& timing,
                            std::optional<Duration> duration) {
  // A test that stops itself is neither a pass nor a failure, whatever it
  // expected.
  if (end.kind == BodyEnd::Kind::Skipped) return TestOutcome::ignored();
  const bool returned = end.kind == BodyEnd::Kind::Returned;
  // Built only for the message that needs it: most tests pass.
  const auto not_panicked = [&descriptor] {
    std::string message = "test did not panic as expected";
    if (!descriptor.source_path.empty()) {
      message += " at " + std::string(descriptor.source_path) + ":" +
                 std::to_string(descriptor.start_line) + ":" +
                 std::to_string(descriptor.start_col);
    }
    return TestOutcome::failed_with(std::move(message));
  };
  TestOutcome outcome = TestOutcome::ok();
  switch (descriptor.should_panic) {
    case ShouldPanic::No:
      if (!returned) outcome = TestOutcome::failed();
      break;
    case ShouldPanic::Yes:
      if (returned) outcome = not_panicked();
      break;
    case ShouldPanic::YesWithMessage: {
      const std::string& expected = descriptor.should_panic_message();
      if (returned) {
        outcome = not_panicked();
      } else if (end.kind == BodyEnd::Kind::FailedOpaque) {
        outcome = TestOutcome::failed_with(
            "expected panic with string value,\n found non-string value: `" +
            end.payload +
            "`\n     expected substring: " + quoted_form(expected));
      } else if (end.payload.find(expected) == std::string::npos) {
        outcome = TestOutcome::failed_with(
            "panic did not contain expected string\n      panic message: " +
            quoted_form(end.payload) +
            "\n expected substring: " + quoted_form(expected));
      }
      break;
    }
  }
  if (outcome.kind == TestOutcome::Kind::Ok && timing.has_value() &&
      duration.has_value()) {
    outcome =
        apply_time_limit(*timing, descriptor, std::move(outcome), *duration);
  }
  return outcome;
}

TestOutcome outcome_after_join(TestOutcome outcome, bool failed_after_result) {
  if (failed_after_result && outcome.kind == TestOutcome::Kind::Ok) {
    return TestOutcome::failed_with("panicked after reporting success");
  }
  return outcome;
}

}  // namespace runner
