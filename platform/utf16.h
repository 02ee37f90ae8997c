// Conversions between the UTF-16 text of Windows APIs and the UTF-8 text the
// rest of the program uses. Pure code, so both builds test it.
#ifndef PLATFORM_UTF16_H_
#define PLATFORM_UTF16_H_

#include <string>
#include <string_view>

namespace platform {

// The two halves of a UTF-16 surrogate pair.
constexpr bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 to UTF-8. A lone surrogate is kept as its three-byte generalized
// form (ED A0..BF xx), which no UTF-8 validator accepts: text that cannot be
// converted stays recognisably invalid instead of being silently altered,
// and utf16_from_utf8 brings it back unchanged.
std::string utf8_from_utf16(std::u16string_view text);

// UTF-8 (including the generalized surrogate form above) to UTF-16. Each
// other maximal invalid subpart becomes U+FFFD, as text for people shows it.
std::u16string utf16_from_utf8(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_UTF16_H_
