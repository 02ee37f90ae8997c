#include "platform/utf16.h"

#include <string>

#include <gtest/gtest.h>

#include "text/utf8.h"

namespace platform {
namespace {

TEST(Utf16Test, RoundTripsEveryKindOfCharacter) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
  };
  const Case kCases[] = {
      {"empty", u"", ""},
      {"ascii with NUL", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"two bytes", u"\u00e9", "\xC3\xA9"},
      {"three bytes", u"\u20ac", "\xE2\x82\xAC"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"highest", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8);
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
    EXPECT_TRUE(textkit::is_valid_utf8(c.utf8));
  }
}

// A lone surrogate cannot be UTF-8: it must come out as something every
// validator rejects (so an argument holding one is refused like bad bytes on
// Linux) and survive the way back to UTF-16 unchanged.
TEST(Utf16Test, LoneSurrogatesStayInvalidAndRoundTrip) {
  const std::u16string kCases[] = {
      {u'a', char16_t{0xD800}},
      {char16_t{0xDC00}, u'b'},
      {char16_t{0xDBFF}, char16_t{0xDBFF}},
      {char16_t{0xDC00}, char16_t{0xD800}},  // pair in the wrong order
  };
  for (const std::u16string& text : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(text[0]));
    const std::string utf8 = utf8_from_utf16(text);
    EXPECT_FALSE(textkit::is_valid_utf8(utf8));
    EXPECT_EQ(utf16_from_utf8(utf8), text);
    // Shown to people, each lone surrogate is one replacement character.
    EXPECT_NE(textkit::utf8_lossy(utf8).find("\xEF\xBF\xBD"),
              std::string::npos);
  }
}

TEST(Utf16Test, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  const Case kCases[] = {
      {"stray continuation", "a\x80z", u"a\ufffdz"},
      {"overlong", "\xC0\xAF", u"\ufffd\ufffd"},
      {"truncated at end", "\xE2\x82", u"\ufffd"},
      {"truncated before ascii",
       "\xF0\x9F"
       "x",
       u"\ufffdx"},
      // Each maximal invalid subpart is one replacement: the lead byte, then
      // three continuation bytes that follow no lead.
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"lead cut by a surrogate form", "\xE2\xED\xA0\x80z",
       std::u16string{u'\ufffd', char16_t{0xD800}, u'z'}},
      {"invalid lead", "\xFF", u"\ufffd"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
  }
}

}  // namespace
}  // namespace platform
