// UTF-8 checks, lossy and strict decoding, and Unicode White_Space, for every
// layer and program that turns bytes into text.
#ifndef TEXT_UTF8_H_
#define TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace textkit {

// U+FFFD, the replacement character, encoded.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` with each maximal invalid subpart replaced by one U+FFFD, the
// Unicode standard's substitution of maximal subparts.
std::string utf8_lossy(std::string_view bytes);

// The length of the well-formed sequence that starts at bytes[pos] (pos <
// bytes.size()), with its code point in *code; 0 when none starts there.
std::size_t decode_utf8(std::string_view bytes, std::size_t pos,
                        char32_t* code) noexcept;

// The length of the character at bytes[pos] (pos < bytes.size()): its
// well-formed sequence, or 1 for a byte that starts none.
std::size_t char_length(std::string_view bytes, std::size_t pos) noexcept;

// True for the characters of the Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

// `text` (valid UTF-8) without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace textkit

#endif  // TEXT_UTF8_H_
