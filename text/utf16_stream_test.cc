#include "text/utf16_stream.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace textkit {
namespace {

// Whole texts: characters outside the first plane become surrogate pairs,
// and each maximal invalid subpart one replacement, as utf8_lossy counts them.
TEST(Utf16LossyTest, WholeTexts) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } kCases[] = {
      {"", u""},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Above U+10FFFF: the lead byte alone, then three stray continuations.
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16_lossy(c.utf8), c.utf16);
  }
}

TEST(Utf16StreamTest, CharactersSplitBetweenPiecesStayWhole) {
  // "é", "€" and U+1F600 (a surrogate pair), cut at every byte.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  const std::u16string whole = u"a\u00e9\u20ac\U0001F600z";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf16Stream stream;
    std::u16string got = stream.feed(text.substr(0, cut));
    got += stream.feed(text.substr(cut));
    EXPECT_EQ(got, whole);
    EXPECT_EQ(stream.finish(), u"");
  }
  // One byte at a time: nothing shows before its character is complete.
  Utf16Stream stream;
  EXPECT_EQ(stream.feed("\xF0"), u"");
  EXPECT_EQ(stream.feed("\x9F\x98"), u"");
  EXPECT_EQ(stream.feed("\x80"), u"\U0001F600");
}

TEST(Utf16StreamTest, BytesThatAreNotUtf8ShowAsReplacements) {
  const struct {
    std::vector<std::string> pieces;
    std::u16string shown;
  } kCases[] = {
      {{"a\xFF"
        "b"},
       u"a\uFFFDb"},
      {{"\xC3(", ""}, u"\uFFFD("},
      // A lead byte whose sequence is broken by the next piece.
      {{"\xE2\x82", "x"}, u"\uFFFDx"},
      // An encoded surrogate and an overlong form are not text.
      {{"\xED\xA0\x80"}, u"\uFFFD\uFFFD\uFFFD"},
      {{"\xC0\xAF"}, u"\uFFFD\uFFFD"},
      // Continuation bytes with no lead are never held back.
      {{"\x80\x80"}, u"\uFFFD\uFFFD"},
  };
  for (const auto& c : kCases) {
    Utf16Stream stream;
    std::u16string got;
    for (const std::string& piece : c.pieces)
      got += stream.feed(piece);
    got += stream.finish();
    EXPECT_EQ(got, c.shown);
  }
  // A sequence still unfinished at the end is shown as one replacement.
  Utf16Stream stream;
  EXPECT_EQ(stream.feed("ok\xE2\x82"), u"ok");
  EXPECT_EQ(stream.finish(), u"\uFFFD");
  EXPECT_EQ(stream.finish(), u"");
}

}  // namespace
}  // namespace textkit
