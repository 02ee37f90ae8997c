#include "platform/console_input.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Utf8FromUtf16PiecesTest, PairsCutBetweenPiecesStayWhole) {
  // "é", "€" and U+1F600 (a surrogate pair), cut at every unit.
  const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    Utf8FromUtf16Pieces pieces;
    std::string got;
    ASSERT_TRUE(pieces.feed(text.substr(0, cut), &got));
    ASSERT_TRUE(pieces.feed(text.substr(cut), &got));
    EXPECT_EQ(got, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_TRUE(pieces.finish());
  }
}

TEST(Utf8FromUtf16PiecesTest, LoneSurrogatesAreRefused) {
  const struct {
    std::vector<std::u16string> pieces;
    bool text;  // every piece taken and nothing left waiting
  } kCases[] = {
      {{u"ok", u""}, true},
      {{u"a\xD800"
        u"b"},
       false},
      {{u"\xDC00"}, false},
      // A first half whose second never comes: cut off by the next piece,
      // or by the end.
      {{u"\xD83D", u"x"}, false},
      {{u"\xD83D"}, false},
      {{u"\xD83D", u"\xD83D", u"\xDE00"}, false},
      {{u"\xD83D", u"", u"\xDE00"}, true},
  };
  for (const auto& c : kCases) {
    Utf8FromUtf16Pieces pieces;
    std::string got;
    bool taken = true;
    for (const std::u16string& piece : c.pieces)
      taken = taken && pieces.feed(piece, &got);
    EXPECT_EQ(taken && pieces.finish(), c.text)
        << ::testing::PrintToString(got);
  }
}

// A console that gives its pieces one read at a time; an empty optional is
// a failing read (EIO), the end of the list the end of the input.
struct FakeConsole {
  std::vector<std::optional<std::u16string>> pieces;
  std::size_t reads = 0;

  ReadUnits reader() {
    return [this](char16_t* units, std::size_t size, int* error) -> long {
      const std::size_t at = reads++;
      if (at >= pieces.size()) return 0;
      const std::optional<std::u16string>& piece = pieces[at];
      if (!piece) {
        *error = EIO;
        return -1;
      }
      EXPECT_LE(piece->size(), size);
      piece->copy(units, piece->size());
      return static_cast<long>(piece->size());
    };
  }
};

// Everything `read` gives, `chunk` bytes at a time, and the error that ended
// it (0 at the end of the input).
template <typename Read>
std::pair<std::string, int> read_all(Read read, std::size_t chunk) {
  std::string got;
  std::vector<char> buffer(chunk);
  for (;;) {
    int error = 0;
    const long n = read(buffer.data(), buffer.size(), &error);
    if (n < 0) return {got, error};
    if (n == 0) return {got, 0};
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

TEST(ConsoleInputTest, TypedLinesBecomeUtf8Lines) {
  const struct {
    const char* what;
    std::vector<std::optional<std::u16string>> pieces;
    std::string bytes;
    int error;
    std::size_t reads;  // of the console, the end included
  } kCases[] = {
      {"lines", {u"h\u00e9llo\r\n", u"w\r\n"}, "h\xC3\xA9llo\nw\n", 0, 3},
      {"line end cut between reads", {u"a\r", u"\nb\r\n"}, "a\nb\n", 0, 3},
      {"carriage return alone", {u"a\rb\r", u"c"}, "a\rb\rc", 0, 3},
      {"carriage return at the end", {u"a\r"}, "a\r", 0, 2},
      {"pair cut between reads",
       {u"\xD83D", u"\xDE00\r\n"},
       "\xF0\x9F\x98\x80\n",
       0,
       3},
      // Ctrl+Z at the start of a line ends the input; nothing after it is
      // asked of the console.
      {"ctrl+z line", {u"x\r\n", u"\x1A\r\n", u"more\r\n"}, "x\n", 0, 2},
      {"ctrl+z first", {u"\x1Aignored\r\n"}, "", 0, 1},
      {"ctrl+z after lines of one read",
       {u"a\r\nb\r\n\x1A\r\nc\r\n"},
       "a\nb\n",
       0,
       1},
      {"ctrl+z within a line",
       {u"a\x1A"
        u"b\r\n"},
       "a\x1A"
       "b\n",
       0,
       2},
      {"ctrl+z after a cut line end", {u"a\r", u"\n\x1A"}, "a\n", 0, 2},
      {"lone surrogate", {u"ok\r\n", u"a\xDC00\r\n"}, "ok\n", EILSEQ, 2},
      {"first half at the end", {u"a\xD83D"}, "a", EILSEQ, 2},
      {"console error", {u"ok\r\n", std::nullopt}, "ok\n", EIO, 2},
  };
  // Read whole, and a byte at a time (a character's bytes then come out
  // over several reads).
  for (const std::size_t chunk : {std::size_t{65536}, std::size_t{1}}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
      FakeConsole console{c.pieces};
      ConsoleInput input(console.reader());
      const auto [bytes, error] =
          read_all([&](char* buffer, std::size_t size,
                       int* err) { return input.read(buffer, size, err); },
                   chunk);
      EXPECT_EQ(bytes, c.bytes);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(console.reads, c.reads);
      // The end and an error are final.
      char byte = 0;
      int again = 0;
      EXPECT_EQ(input.read(&byte, 1, &again), c.error == 0 ? 0 : -1);
      EXPECT_EQ(console.reads, c.reads);
    }
  }
}

// Only a console is read as typed text: a pipe or a file gives its bytes
// as they are, line ends, Ctrl+Z and bytes that are not UTF-8 included.
TEST(StandardInputTest, OnlyAConsoleIsReadAsText) {
  const std::string piped = "a\r\n\x1A\r\nb\xFF";
  for (const bool console : {false, true}) {
    SCOPED_TRACE(console);
    FakeConsole typed{{u"a\r\n\x1A\r\n"}};
    std::size_t offset = 0;
    const ReadBytes bytes = [&](char* buffer, std::size_t size, int*) {
      const std::size_t count = std::min(size, piped.size() - offset);
      piped.copy(buffer, count, offset);
      offset += count;
      return static_cast<long>(count);
    };
    StandardInput input(console, bytes, typed.reader());
    const auto [got, error] =
        read_all([&](char* buffer, std::size_t size,
                     int* err) { return input.read(buffer, size, err); },
                 3);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, console ? "a\n" : piped);
    EXPECT_EQ(typed.reads != 0, console);
  }
}

}  // namespace
}  // namespace platform
