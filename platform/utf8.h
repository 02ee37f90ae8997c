// UTF-8 checks and lossy decoding, shared by every layer that turns captured
// bytes into text.
#ifndef PLATFORM_UTF8_H_
#define PLATFORM_UTF8_H_

#include <string>
#include <string_view>

namespace platform {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` with each maximal invalid subpart replaced by one U+FFFD, the
// Unicode standard's substitution of maximal subparts.
std::string utf8_lossy(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_UTF8_H_
