/*
 * Escapes text for a JSON string in one pass, copying unchanged stretches whole and replacing
 * single bytes between them.
 */
#include "text/json.h"

#include <cstddef>

namespace textkit {

std::string json_escape(std::string_view text, JsonDel del) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  escaped.reserve(text.size());
  std::size_t plain_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char* short_form = nullptr;
    switch (byte) {
      case 0x08:
        short_form = "\\b";
        break;
      case 0x09:
        short_form = "\\t";
        break;
      case 0x0A:
        short_form = "\\n";
        break;
      case 0x0C:
        short_form = "\\f";
        break;
      case 0x0D:
        short_form = "\\r";
        break;
      case 0x22:
        short_form = "\\\"";
        break;
      case 0x5C:
        short_form = "\\\\";
        break;
      default:
        // The byte stays in the current stretch, which is copied later. Bytes from 0x80 up pass
        // here too, so UTF-8 sequences stay whole.
        if (byte >= 0x20 && (byte != 0x7F || del == JsonDel::Keep)) continue;
        break;
    }
    // For a"b this copies a, then the escaped quote follows, and b is left to the final append.
    escaped.append(text, plain_start, i - plain_start);
    plain_start = i + 1;
    if (short_form != nullptr) {
      escaped += short_form;
    } else {
      escaped += "\\u00";
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  // After an escaped last byte plain_start equals the size, and nothing is added.
  escaped.append(text, plain_start, std::string_view::npos);
  return escaped;
}

}  // namespace textkit
