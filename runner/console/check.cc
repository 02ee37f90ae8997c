/*
 * Turns a failed check into a written report followed by a thrown TestFailure. Each check returns
 * at once when it holds; otherwise it builds its text and ends in fail, the two equality checks by
 * way of fail_eq so that their wording matches. The caller's position is passed along unchanged to
 * the report.
 */
#include "runner/console/check.h"

#include <string>
#include <utility>

#include "runner/console/capture.h"

namespace runner {
namespace {

[[noreturn]] void fail_eq(std::string_view actual, std::string_view expected,
                          std::optional<std::string_view> message,
                          SourcePosition position) {
  std::string text = "assertion `left == right` failed";
  // Presence decides, not content: an empty message still adds the colon.
  if (message.has_value()) {
    text += ": ";
    text += *message;
  }
  text += "\n  left: ";
  text += actual;
  text += "\n right: ";
  text += expected;
  fail(std::move(text), position);
}

}  // namespace

void fail(std::string message, SourcePosition position) {
  // The report comes first because the throw moves the message away, and the exception does not
  // carry the position.
  write_failure_report(message, position);
  throw TestFailure(std::move(message));
}

void check_eq(std::int64_t actual, std::int64_t expected,
              std::optional<std::string_view> message,
              SourcePosition position) {
  if (actual == expected) return;
  fail_eq(std::to_string(actual), std::to_string(expected), message, position);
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
  // A value means an error here; nullopt is success.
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
    // Going through unsigned char keeps bytes above 127 in range: 0xE9 prints as 233, where a
    // signed char would first widen to a huge number.
    text +=
        std::to_string(static_cast<unsigned>(static_cast<unsigned char>(byte)));
  }
  text += ']';
  return text;
}

}  // namespace runner
