/*
 * Measures UTF-8 sequences in one place and builds checking, repair, decoding and trimming on that
 * measure. A positive length means a well-formed sequence, a negative one the number of bytes to
 * give up on: the check stops there, the lossy copy writes one replacement and skips them, and
 * decoding reports 0. Trimming decodes one character at a time from either end. No state is kept
 * between calls.
 */
#include "text/utf8.h"

#include <cstddef>

namespace textkit {
namespace {

// Length of the well-formed sequence starting at `i`, or the length of the
// maximal subpart (at least 1) as a negative number when it is ill-formed.
int sequence_length(std::string_view s, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(s[k]);
  };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  int need = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    need = 2;
    // E0 followed by less than A0 would encode a value below U+0800, which fits in two bytes.
    lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    need = 2;
    // ED A0 would begin the surrogates, U+D800 to U+DFFF.
    hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3;
    // F0 followed by less than 90 would encode a value below U+10000, which fits in three bytes.
    lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    need = 3;
    // F4 90 would already be U+110000.
    hi = 0x8F;
  } else {
    return -1;
  }
  int taken = 1;
  for (int k = 0; k < need; ++k) {
    const std::size_t at = i + static_cast<std::size_t>(taken);
    if (at >= s.size()) return -taken;
    const unsigned char b = byte(at);
    const unsigned char min = k == 0 ? lo : 0x80;
    const unsigned char max = k == 0 ? hi : 0xBF;
    // The byte that does not fit is left uncounted, so the caller looks at it again as a possible
    // start: E2 82 C3 A9 gives -2, then 2 for C3 A9.
    if (b < min || b > max) return -taken;
    ++taken;
  }
  return taken;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const int n = sequence_length(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  std::size_t run_start = 0;
  while (i < bytes.size()) {
    const int n = sequence_length(bytes, i);
    if (n > 0) {
      i += static_cast<std::size_t>(n);
      continue;
    }
    // Valid bytes are copied as one run, only when an invalid subpart or the end of the text
    // closes it.
    out.append(bytes.substr(run_start, i - run_start));
    out.append(kReplacementCharacter);
    i += static_cast<std::size_t>(-n);
    run_start = i;
  }
  out.append(bytes.substr(run_start));
  return out;
}

std::size_t decode_utf8(std::string_view bytes, std::size_t pos,
                        char32_t* code) noexcept {
  const int n = sequence_length(bytes, pos);
  if (n < 0) return 0;
  const auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[pos + k]));
  };
  // A lead byte of n bytes keeps its low 7 - n bits: for C3 A9, C3 gives 3, and 3 shifted by 6
  // with 29 (hex) added is U+00E9.
  char32_t value = n == 1 ? byte(0) : byte(0) & (0x7FU >> n);
  for (std::size_t k = 1; k < static_cast<std::size_t>(n); ++k) {
    value = (value << 6) | (byte(k) & 0x3FU);
  }
  *code = value;
  return static_cast<std::size_t>(n);
}

std::size_t char_length(std::string_view bytes, std::size_t pos) noexcept {
  char32_t code = 0;
  const std::size_t length = decode_utf8(bytes, pos, &code);
  return length == 0 ? 1 : length;
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  // Whole characters from both ends; a sequence at the back is found by
  // stepping over its continuation bytes.
  char32_t c = 0;
  while (!text.empty()) {
    const std::size_t n = decode_utf8(text, 0, &c);
    if (n == 0 || !is_white_space(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 &&
           (static_cast<unsigned char>(text[start]) & 0xC0U) == 0x80U) {
      --start;
    }
    const std::size_t n = decode_utf8(text, start, &c);
    // The sequence must reach the end exactly. A space followed by a stray 80 decodes with length
    // 1 where 2 bytes remain, and removing one byte would cut off the wrong one.
    if (n != text.size() - start || !is_white_space(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

}  // namespace textkit
