// The assertion facility of test bodies: a failed check raises a failure that
// ends the test, after its failure report has been written.
#ifndef RUNNER_API_CHECK_H_
#define RUNNER_API_CHECK_H_

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/failure_report.h"
#include "runner/run/test_failure.h"

namespace runner {

// Every check takes the position it stands at in the caller's source; left
// out, it is the caller's own position. Equality checks put the actual value
// on the left and the expected one on the right.

// Writes the failure report (to the thread's capture sink, else standard
// error) and throws TestFailure (runner/run/test_failure.h). Clean-up of the
// caller still runs.
[[noreturn]] void fail(std::string message,
                       SourcePosition position = SourcePosition::current());

// "assertion `{expression}` failed[: {message}]\n  left: {left}\n right:
// {right}": the form of every failed comparison.
std::string comparison_text(std::string_view expression,
                            std::optional<std::string_view> message,
                            std::string_view left, std::string_view right);

// Fails with "assertion `left == right` failed[: {message}]\n  left:
// {actual_text}\n right: {expected_text}".
[[noreturn]] void fail_eq(std::string_view actual_text,
                          std::string_view expected_text,
                          std::optional<std::string_view> message,
                          SourcePosition position);

// Integers that are counts or codes rather than truth values or characters.
template <typename T>
concept CountingInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
    !std::same_as<T, signed char> && !std::same_as<T, unsigned char> &&
    !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

// Integers of any width and signedness, compared by value and written in
// decimal. bool and characters are compared by runner/api/checks.h, which
// writes them as such.
template <CountingInteger Actual, CountingInteger Expected>
void check_eq(Actual actual, Expected expected,
              std::optional<std::string_view> message = std::nullopt,
              SourcePosition position = SourcePosition::current()) {
  // Unary plus promotes bool and character types, which cmp_equal refuses.
  if (std::cmp_equal(+actual, +expected)) return;
  fail_eq(std::to_string(+actual), std::to_string(+expected), message,
          position);
}
// Text, written quoted with escapes: "a\"b\n".
void check_eq(std::string_view actual, std::string_view expected,
              std::optional<std::string_view> message = std::nullopt,
              SourcePosition position = SourcePosition::current());
// Byte sequences, written as "[1, 2, 3]".
void check_eq_bytes(std::string_view actual, std::string_view expected,
                    std::optional<std::string_view> message = std::nullopt,
                    SourcePosition position = SourcePosition::current());
// "assertion failed: {condition_text}"
void check(bool condition, std::string_view condition_text,
           SourcePosition position = SourcePosition::current());
// Fails with "{message}: {error}" when an error's diagnostic form is given.
void expect_ok(const std::optional<std::string>& error,
               std::string_view message,
               SourcePosition position = SourcePosition::current());

// Diagnostic form of a byte sequence: "[104, 105]", "[]" when empty.
std::string bytes_debug(std::string_view bytes);
// Diagnostic form of text: quoted, with \" \\ \n \r \t and \u{1b} for
// other control characters; other bytes unchanged. Byte by byte, unlike the
// must-fail notes' quoted_form (runner/run/outcome.cc), whose form differs.
std::string text_debug(std::string_view text);

}  // namespace runner

#endif  // RUNNER_API_CHECK_H_
