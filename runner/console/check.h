// The assertion facility of test bodies: a failed check raises a failure that
// ends the test, after its failure report has been written.
#ifndef RUNNER_CONSOLE_CHECK_H_
#define RUNNER_CONSOLE_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/failure_report.h"

namespace runner {

// What `fail` throws; caught on the test's thread by the runner. The payload
// is the message text.
class TestFailure {
 public:
  explicit TestFailure(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Writes the failure report (to the thread's capture sink, else standard
// error) and throws TestFailure. Clean-up of the caller still runs.
[[noreturn]] void fail(std::string message, SourcePosition position);

// "assertion `left == right` failed[: {message}]\n  left: {actual}\n right:
// {expected}"
void check_eq(std::int64_t actual, std::int64_t expected,
              std::optional<std::string_view> message, SourcePosition position);
// The same for byte sequences, written as "[1, 2, 3]".
void check_eq_bytes(std::string_view actual, std::string_view expected,
                    std::optional<std::string_view> message,
                    SourcePosition position);
// "assertion failed: {condition_text}"
void check(bool condition, std::string_view condition_text,
           SourcePosition position);
// Fails with "{message}: {error}" when an error's diagnostic form is given.
void expect_ok(const std::optional<std::string>& error,
               std::string_view message, SourcePosition position);

// Diagnostic form of a byte sequence: "[104, 105]", "[]" when empty.
std::string bytes_debug(std::string_view bytes);

}  // namespace runner

#endif  // RUNNER_CONSOLE_CHECK_H_
