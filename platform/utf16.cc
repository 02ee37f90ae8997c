#include "platform/utf16.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "text/utf16_stream.h"

namespace platform {
namespace {

void append_utf8(std::uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The surrogate encoded at the start of `text` in the generalized form
// (ED A0..BF 80..BF), which no well-formed UTF-8 holds.
std::optional<char16_t> generalized_surrogate(std::string_view text) {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  if (text.size() < 3 || byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xBF ||
      byte(2) < 0x80 || byte(2) > 0xBF) {
    return std::nullopt;
  }
  return static_cast<char16_t>(0xD000 | ((byte(1) & 0x3F) << 6) |
                               (byte(2) & 0x3F));
}

}  // namespace

std::string utf8_from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() &&
        is_low_surrogate(text[i + 1])) {
      const std::uint32_t low = text[++i];
      append_utf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
    } else {
      append_utf8(unit, &out);  // lone surrogates included, see the header
    }
  }
  return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
  // The text between generalized surrogates goes through the common
  // conversion; each generalized surrogate becomes its code unit again.
  std::u16string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const std::optional<char16_t> unit = generalized_surrogate(text.substr(i));
    if (!unit.has_value()) continue;
    out += textkit::utf16_lossy(text.substr(start, i - start));
    out.push_back(*unit);
    i += 2;
    start = i + 1;
  }
  out += textkit::utf16_lossy(text.substr(start));
  return out;
}

}  // namespace platform
