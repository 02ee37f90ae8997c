// UTF-8 turned into UTF-16: a whole text, or text written in pieces as a
// console takes it.
#ifndef TEXT_UTF16_STREAM_H_
#define TEXT_UTF16_STREAM_H_

#include <string>
#include <string_view>

namespace textkit {

// `bytes` as UTF-16, with U+FFFD for each maximal invalid subpart (the
// replacements of utf8_lossy).
std::u16string utf16_lossy(std::string_view bytes);

// Each call to feed gives the UTF-16 text of the characters completed so
// far. A UTF-8 sequence cut at the end of a piece (a write split in chunks,
// a character written one byte at a time) waits for the next piece instead
// of turning into two replacement characters. Bytes that are not UTF-8 come
// out as U+FFFD, one for each maximal invalid subpart.
class Utf16Stream {
 public:
  std::u16string feed(std::string_view bytes);
  // What an unfinished sequence left, as U+FFFD (empty when nothing is).
  std::u16string finish();

 private:
  std::string pending_;
};

}  // namespace textkit

#endif  // TEXT_UTF16_STREAM_H_
