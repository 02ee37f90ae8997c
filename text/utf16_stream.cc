#include "text/utf16_stream.h"

#include <cstddef>

#include "text/utf8.h"

namespace textkit {
namespace {

// The length a sequence starting with `lead` has (1 for a byte that starts
// none).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Where the complete characters of `bytes` end: before a sequence that
// starts within the last three bytes and runs past the end.
std::size_t complete_end(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // A continuation byte.
    return sequence_length(byte) > back ? size - back : size;
  }
  return size;
}

}  // namespace

std::u16string utf16_lossy(std::string_view bytes) {
  const std::string valid = utf8_lossy(bytes);
  std::u16string out;
  out.reserve(valid.size());
  for (std::size_t at = 0; at < valid.size();) {
    char32_t code = 0;
    const std::size_t length = decode_utf8(valid, at, &code);
    at += length == 0 ? 1 : length;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::u16string Utf16Stream::feed(std::string_view bytes) {
  pending_.append(bytes);
  const std::size_t end = complete_end(pending_);
  std::u16string text = utf16_lossy(std::string_view(pending_).substr(0, end));
  pending_.erase(0, end);
  return text;
}

std::u16string Utf16Stream::finish() {
  std::u16string text = utf16_lossy(pending_);
  pending_.clear();
  return text;
}

}  // namespace textkit
