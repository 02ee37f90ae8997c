/*
 * Checks UTF-8 validation, lossy repair, single-character decoding and white-space trimming
 * against tables of byte strings. Each test walks its own table and names the row in a trace, so a
 * failure points to its input. Validation and repair share one table, because both must agree on
 * which bytes are invalid.
 */
#include "text/utf8.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace textkit {
namespace {

// U+FFFD as UTF-8.
#define R "\xEF\xBF\xBD"

TEST(Utf8Test, ValidityAndLossyDecoding) {
  struct Case {
    const char* name;
    // Holds a std::string so that a row can contain a NUL; such a row passes its length, since
    // conversion from the bare literal would end at the NUL.
    std::string bytes;
    bool valid;
    std::string lossy;
  };
  // The number of replacements shows where a subpart ends. In E0 80 80 the second byte is below
  // the A0 that E0 requires, so all three bytes count separately; in E2 82 z the first two begin a
  // possible sequence and count once.
  const Case kCases[] = {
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
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    // Repaired text must itself be valid, whatever the input row held.
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
  }
}

// For E2 9C 93 the payload bits are 2, 1C and 13 (hex), which combine to U+2713.
TEST(Utf8Test, DecodesOneWellFormedSequenceOrNothing) {
  const struct {
    const char* name;
    std::string bytes;
    std::size_t length;  // 0: nothing well-formed starts at 0
    char32_t code;
  } kCases[] = {
      {"ASCII", "a", 1, U'a'},
      {"two bytes", "\xC3\xA9", 2, U'\u00E9'},
      {"three bytes", "\xE2\x9C\x93", 3, U'\u2713'},
      {"four bytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"largest", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"only the first sequence", "\xC3\xA9z", 2, U'\u00E9'},
      {"lone continuation", "\x80", 0, 0},
      {"overlong", "\xC0\x80", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"truncated", "\xE2\x9C", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    char32_t code = 0;
    EXPECT_EQ(decode_utf8(c.bytes, 0, &code), c.length);
    // decode_utf8 leaves the code unwritten when it returns 0, so the code of such a row is not
    // compared.
    if (c.length != 0) {
      EXPECT_EQ(code, c.code);
    }
  }
}

// The back end is the harder one: a final E3 80 80 is found by stepping back over two continuation
// bytes and decodes as U+3000, while the final C3 A9 of the kept word decodes as U+00E9 and stops
// the trimming. U+200B lies just past the range that ends at U+200A.
TEST(Utf8Test, TrimsUnicodeWhiteSpaceFromBothEnds) {
  const struct {
    const char* name;
    // Literals are split where a hex digit follows an escape: "\xA0" and "5" written together
    // would be read as one longer escape.
    std::string text;
    std::string trimmed;
  } kCases[] = {
      {"nothing to trim", "a b", "a b"},
      {"ASCII blanks", " \t\r\n\v\fa b\n", "a b"},
      {"only white space", " \xE2\x80\x83\xE3\x80\x80", ""},
      {"empty", "", ""},
      {"no-break and ideographic space",
       "\xC2\xA0"
       "5"
       "\xE3\x80\x80",
       "5"},
      {"next line, ogham, line separator, narrow space",
       "\xC2\x85\xE1\x9A\x80"
       "6"
       "\xE2\x80\xA8\xE2\x80\xAF",
       "6"},
      {"multi-byte text kept whole",
       "\xE2\x80\x83"
       "caf\xC3\xA9",
       "caf\xC3\xA9"},
      {"byte-order mark is no white space",
       "\xEF\xBB\xBF"
       "0",
       "\xEF\xBB\xBF"
       "0"},
      {"zero-width space is no white space", "\xE2\x80\x8B", "\xE2\x80\x8B"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

#undef R

}  // namespace
}  // namespace textkit
