#include "platform/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

// U+FFFD as UTF-8.
#define R "\xEF\xBF\xBD"

TEST(Utf8Test, ValidityAndLossyDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  const Case cases[] = {
      {"empty", "", true, ""},
      {"ascii", "plain text\n", true, "plain text\n"},
      {"NUL is valid", std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       true, "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"range ends", "\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true,
       "\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"lone continuation", "a\x80z", false, "a" R "z"},
      {"continuations each count", "\x80\xBF", false, R R},
      {"overlong C0 80", "\xC0\x80", false, R R},
      {"overlong E0 80 80", "\xE0\x80\x80", false, R R R},
      {"overlong F0 80 80 80", "\xF0\x80\x80\x80", false, R R R R},
      {"surrogate ED A0 80", "\xED\xA0\x80", false, R R R},
      {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", false, R R R R},
      {"F5 and above", "\xF5\x80", false, R R},
      {"FF", "\xFF", false, R},
      {"truncated two-byte at end", "ab\xC3", false, "ab" R},
      {"truncated three-byte is one subpart", "\xE2\x82z", false, R "z"},
      {"truncated four-byte is one subpart", "\xF0\x9F\x98 ", false, R " "},
      {"truncated then valid", "\xE2\x82\xC3\xA9", false, R "\xC3\xA9"},
      {"second byte out of range for E0", "\xE0\x9F\x80", false, R R R},
      {"valid around invalid", "\xC3\xA9\xFF\xC3\xA9", false,
       "\xC3\xA9" R "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
  }
}

#undef R

}  // namespace
}  // namespace platform
