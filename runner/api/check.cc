#include "runner/api/check.h"

#include <string>
#include <utility>

#include "runner/run/capture.h"

namespace runner {

void fail_eq(std::string_view actual_text, std::string_view expected_text,
             std::optional<std::string_view> message, SourcePosition position) {
  std::string text = "assertion `left == right` failed";
  if (message.has_value()) {
    text += ": ";
    text += *message;
  }
  text += "\n  left: ";
  text += actual_text;
  text += "\n right: ";
  text += expected_text;
  fail(std::move(text), position);
}

void fail(std::string message, SourcePosition position) {
  write_failure_report(message, position);
  throw TestFailure(std::move(message));
}

void check_eq(std::string_view actual, std::string_view expected,
              std::optional<std::string_view> message,
              SourcePosition position) {
  if (actual == expected) return;
  fail_eq(text_debug(actual), text_debug(expected), message, position);
}

void check_eq_bytes(std::string_view actual, std::string_view expected,
                    std::optional<std::string_view> message,
                    SourcePosition position) {
  if (actual == expected) return;
  fail_eq(bytes_debug(actual), bytes_debug(expected), message, position);
}

void check(bool condition, std::string_view condition_text,
           SourcePosition position) {
  if (condition) return;
  fail("assertion failed: " + std::string(condition_text), position);
}

void expect_ok(const std::optional<std::string>& error,
               std::string_view message, SourcePosition position) {
  if (!error.has_value()) return;
  std::string text(message);
  text += ": ";
  text += *error;
  fail(std::move(text), position);
}

std::string bytes_debug(std::string_view bytes) {
  std::string text = "[";
  bool first = true;
  for (const char byte : bytes) {
    if (!first) text += ", ";
    first = false;
    text +=
        std::to_string(static_cast<unsigned>(static_cast<unsigned char>(byte)));
  }
  text += ']';
  return text;
}

std::string text_debug(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          quoted += "\\u{";
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 0xf];
          quoted += '}';
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace runner
