#include "tests/golden_text.h"

#include <algorithm>

#include "platform/path.h"

#include "text/utf8.h"

namespace golden {
namespace {

// Characters that no shell gives a meaning to in the middle or at the start
// of a word; '=' and '~' are left out because at a word's start they can
// make an assignment or a home-directory expansion.
bool shell_literal(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
         c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%';
}

}  // namespace

std::string slash_path_text(const std::filesystem::path& path) {
  std::string text = path_display_text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string path_display_text(const std::filesystem::path& path) {
  return textkit::utf8_lossy(platform::path_to_utf8(path));
}

std::string shell_quote(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), shell_literal)) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string os_error_diagnostic(const platform::OsError& error) {
  return "os error " + std::to_string(error.code) + " (" + error.category +
         "): " + error.message;
}

std::optional<std::string> termination_failure(int status) {
  if (status == 0) return std::nullopt;
  return "the test returned a termination value with a non-zero status code "
         "(" +
         std::to_string(status) + ") which indicates a failure";
}

}  // namespace golden
