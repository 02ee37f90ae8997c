/*
 * Checks ids against a small ASCII alphabet and a length limit, and separately renders arbitrary
 * bytes as bounded printable ASCII.
 */
#include "vesk/ids.h"

namespace vesk {
namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

bool is_valid_id(std::string_view id) {
  // Requiring an alphanumeric first character rejects "..", ".x" and "-x", while "a.b" passes.
  if (id.empty() || id.size() > kMaxIdBytes || !is_alnum(id.front())) {
    return false;
  }
  for (char c : id) {
    if (!is_alnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

std::string printable_id(std::string_view id) {
  constexpr std::size_t kShown = 80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < id.size() && i < kShown; ++i) {
    auto byte = static_cast<unsigned char>(id[i]);
    // Backslash is escaped too, as \x5c, so literal input never looks like an escaped byte.
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  // The limit counts input bytes: 80 escaped ones give 320 characters.
  if (id.size() > kShown) out += "...";
  return out;
}

}  // namespace vesk
