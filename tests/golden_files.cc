/*
 * Reads golden files in layers: raw bytes first, then the same bytes checked as UTF-8, then the
 * trimmed text parsed as a signed 32-bit exit code. Each layer stops at the first failure and
 * passes on the message of the layer below, so a caller sees one error that names its cause.
 */
#include "tests/golden_files.h"

#include <cstddef>
#include <utility>

#include "platform/file.h"
#include "tests/golden_text.h"

#include "text/utf8.h"

namespace golden {

std::filesystem::path golden_dir(const std::filesystem::path& project_root) {
  // Joined as one string, so the inner slashes stay as written even where the platform's separator
  // differs.
  return project_root / "tests/golden/vesk";
}

std::string_view parse_error_words(IntParseError error) {
  switch (error) {
    case IntParseError::Empty:
      return "empty text";
    case IntParseError::InvalidDigit:
      return "invalid digit";
    case IntParseError::PosOverflow:
      return "number too large";
    case IntParseError::NegOverflow:
      return "number too small";
  }
  // Reached only by a value outside the enumeration; it gives the function a result on every path.
  return "invalid digit";
}

// Writes *value only on success, so a caller's initial value survives an error.
std::optional<IntParseError> parse_i32(std::string_view text,
                                       std::int32_t* value) {
  if (text.empty()) return IntParseError::Empty;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
    // A sign with no digits is an invalid digit, not an empty text.
    if (text.empty()) return IntParseError::InvalidDigit;
  }
  // Accumulate towards the sign's side, so that the most negative value,
  // which has no positive counterpart, parses too.
  constexpr std::int64_t kMin = -2147483648LL;
  constexpr std::int64_t kMax = 2147483647LL;
  std::int64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return IntParseError::InvalidDigit;
    const int digit = c - '0';
    result = negative ? result * 10 - digit : result * 10 + digit;
    // Checking after each digit keeps the 64-bit sum from overflowing on long input, and makes the
    // earlier fault win: "99999999999x" is too large before the x is seen.
    if (result > kMax) return IntParseError::PosOverflow;
    if (result < kMin) return IntParseError::NegOverflow;
  }
  *value = static_cast<std::int32_t>(result);
  return std::nullopt;
}

bool read_golden_bytes(const std::filesystem::path& file, std::string* bytes,
                       std::string* message) {
  platform::OsError error;
  if (platform::read_file(file, bytes, &error)) return true;
  *message = "Failed to read " + path_display_text(file) + ": " +
             error.message + " (os error " + std::to_string(error.code) + ")";
  return false;
}

bool read_golden_utf8(const std::filesystem::path& file, std::string* text,
                      std::string* message) {
  if (!read_golden_bytes(file, text, message)) return false;
  if (textkit::is_valid_utf8(*text)) return true;
  *message = "Failed to read " + path_display_text(file) +
             ": stream did not contain valid UTF-8";
  return false;
}

std::optional<std::string> exit_code_parse_error(std::string_view text,
                                                 std::int32_t* value) {
  if (const auto error = parse_i32(textkit::trim_white_space(text), value)) {
    return "parse error: " + std::string(parse_error_words(*error));
  }
  return std::nullopt;
}

GoldenExitCode read_exit_code_file(const std::filesystem::path& file) {
  GoldenExitCode result;
  std::string text;
  std::string message;
  if (!read_golden_utf8(file, &text, &message)) {
    // Returning here leaves parse_error unset, so at most one of the two errors is present.
    result.read_error = std::move(message);
    return result;
  }
  result.parse_error = exit_code_parse_error(text, &result.value);
  return result;
}

}  // namespace golden
