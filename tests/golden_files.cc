#include "tests/golden_files.h"

#include <cstddef>
#include <utility>

#include "platform/file.h"
#include "platform/utf8.h"
#include "tests/golden_text.h"

namespace golden {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The code point whose encoding is exactly `bytes` (valid UTF-8).
char32_t decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) return lead;
  auto c = static_cast<char32_t>(lead & (0x7Fu >> bytes.size()));
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3Fu);
  }
  return c;
}

// Length of the sequence at the front of `text`.
std::size_t first_length(std::string_view text) {
  std::size_t n = 1;
  while (n < text.size() && is_continuation(text[n]))
    ++n;
  return n;
}

// Length of the sequence at the back of `text`.
std::size_t last_length(std::string_view text) {
  std::size_t n = 1;
  while (n < text.size() && is_continuation(text[text.size() - n]))
    ++n;
  return n;
}

}  // namespace

std::filesystem::path golden_dir(const std::filesystem::path& project_root) {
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
  return "invalid digit";
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = first_length(text);
    if (!is_white_space(decode(text.substr(0, n)))) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t n = last_length(text);
    if (!is_white_space(decode(text.substr(text.size() - n)))) break;
    text.remove_suffix(n);
  }
  return text;
}

std::optional<IntParseError> parse_i32(std::string_view text,
                                       std::int32_t* value) {
  if (text.empty()) return IntParseError::Empty;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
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

GoldenExitCode read_exit_code_file(const std::filesystem::path& file) {
  GoldenExitCode result;
  std::string text;
  std::string message;
  if (!read_golden_bytes(file, &text, &message)) {
    result.read_error = std::move(message);
    return result;
  }
  if (!platform::is_valid_utf8(text)) {
    result.read_error = "Failed to read " + path_display_text(file) +
                        ": stream did not contain valid UTF-8";
    return result;
  }
  if (const auto error = parse_i32(trim_white_space(text), &result.value)) {
    result.parse_error =
        "parse error: " + std::string(parse_error_words(*error));
  }
  return result;
}

}  // namespace golden
