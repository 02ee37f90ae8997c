/*
 * Compares the framed, escaped and JSON forms of messages with exact expected strings. Message
 * tests vary only the body given to sample_message(), so id, sender and time stay constant in the
 * expectations. The table tests name the running row with SCOPED_TRACE, which makes a failure
 * point at its case.
 */
#include "vesk/format.h"

#include <string>

#include <gtest/gtest.h>

#include "vesk/test_support.h"

namespace vesk {
namespace {

using support::sample_message;

// The same body goes through raw and then escaped; the byte count must stay 3 both times.
TEST(FormatTest, FrameNamesSenderTimeIdAndLength) {
  EXPECT_EQ(frame_message(sample_message("hi\x1b"), false),
            "--- vesk message m1\n"
            "from: alice\n"
            "time: 2026-12-15T04:27:40.718Z\n"
            "bytes: 3\n"
            "\n"
            "hi\x1b\n"
            "--- end m1\n");
  EXPECT_EQ(frame_message(sample_message("hi\x1b"), true),
            "--- vesk message m1\nfrom: alice\n"
            "time: 2026-12-15T04:27:40.718Z\nbytes: 3\n\nhi\\x1b\n"
            "--- end m1\n");
}

TEST(FormatTest, TerminalEscapingDefusesControls) {
  // The literal is split after \x9b because a hex escape would swallow the digits of "31m". The
  // explicit length 3 keeps the NUL inside its body.
  const struct {
    std::string body;
    std::string shown;
  } kCases[] = {
      {"plain text\n\ttab", "plain text\n\ttab"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"\r\x7f", "\\x0d\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"\xc2\x9b"
       "31m",
       "\\u{9b}31m"},                       // C1 control sequence introducer
      {"\xff\xc3", "\\xff\\xc3"},           // invalid and truncated UTF-8
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // encoded surrogate
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong '/'
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escape_for_terminal(c.body), c.shown);
  }
}

// Unlike the terminal form, this one must fit a single line, so line feed and tab become \x0a and
// \x09 while a backslash stays single.
TEST(FormatTest, MessagesToPeopleShowControlsAsEscapes) {
  const struct {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"/home/a b/caf\xc3\xa9\\x", "/home/a b/caf\xc3\xa9\\x"},
      {"new/\x1b[2J\n\t", "new/\\x1b[2J\\x0a\\x09"},
      {"\x7f\xc2\x9b\xff", "\\x7f\\u{9b}\\xff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escape_controls(c.text), c.shown);
  }
}

TEST(FormatTest, JsonIsOneLineAndKeepsBinaryBodiesExact) {
  // `tail` starts at "bytes", since all before it is the same for each row. Base64 is expected
  // only in the two rows with invalid UTF-8: ff fe fd splits into 63, 63, 59, 61, hence "//79".
  const struct {
    std::string body;
    std::string tail;
  } kCases[] = {
      {"hello \"you\"\n", R"("bytes":12,"body":"hello \"you\"\n"})"},
      {"\x01\\", R"("bytes":2,"body":"\u0001\\"})"},
      // DEL and C1 controls never reach a terminal raw either.
      {"\x7f\xc2\x9b"
       "1m\xc2\x80",
       R"("bytes":7,"body":"\u007f\u009b1m\u0080"})"},
      // The last C1 control, and the first character after the range.
      {"\xc2\x9f\xc2\xa0", "\"bytes\":4,\"body\":\"\\u009f\xc2\xa0\"}"},
      {"\xe2\x82\xac", "\"bytes\":3,\"body\":\"\xe2\x82\xac\"}"},
      {"a\xff",
       "\"bytes\":2,\"body\":\"a\xef\xbf\xbd\","
       "\"body_base64\":\"Yf8=\"}"},
      {"\xff\xfe\xfd",
       "\"bytes\":3,\"body\":\"\xef\xbf\xbd\xef\xbf\xbd"
       "\xef\xbf\xbd\",\"body_base64\":\"//79\"}"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(json_message(sample_message(c.body)),
              "{\"id\":\"m1\",\"sender\":\"alice\","
              "\"time\":\"2026-12-15T04:27:40.718Z\","
              "\"time_ns\":1797308860718965133," +
                  c.tail + "\n");
  }
}

}  // namespace
}  // namespace vesk
