/*
 * Checks the escaping of every single byte value, then of mixed texts, and finally the mode that
 * leaves DEL raw.
 */
#include "text/json.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace textkit {
namespace {

TEST(JsonEscape, EveryRowOfTheTable) {
  const struct {
    int first;
    int last;
    const char* fixed;  // nullptr: \u00xx
  } kRows[] = {
      {0x00, 0x07, nullptr}, {0x08, 0x08, "\\b"},   {0x09, 0x09, "\\t"},
      {0x0A, 0x0A, "\\n"},   {0x0B, 0x0B, nullptr}, {0x0C, 0x0C, "\\f"},
      {0x0D, 0x0D, "\\r"},   {0x0E, 0x1F, nullptr}, {0x22, 0x22, "\\\""},
      {0x5C, 0x5C, "\\\\"},  {0x7F, 0x7F, nullptr},
  };
  // Marks the bytes the table covers, so that the second loop can require all others to come back
  // unchanged.
  bool escaped[256] = {};
  for (const auto& row : kRows) {
    for (int byte = row.first; byte <= row.last; ++byte) {
      escaped[byte] = true;
      SCOPED_TRACE(byte);
      char expected[8];
      std::snprintf(expected, sizeof expected, "\\u%04x", byte);
      // Built with a count, because a zero byte would end a C string.
      const std::string input(1, static_cast<char>(byte));
      EXPECT_EQ(json_escape(input, JsonDel::Escape),
                row.fixed ? row.fixed : expected);
    }
  }
  // Bytes from 0x80 up are tried alone here, though they are not valid UTF-8 by themselves: the
  // function does not check the encoding.
  for (int byte = 0; byte < 256; ++byte) {
    if (escaped[byte]) continue;
    SCOPED_TRACE(byte);
    const std::string input(1, static_cast<char>(byte));
    EXPECT_EQ(json_escape(input, JsonDel::Escape), input);
  }
}

TEST(JsonEscape, MixedText) {
  // The row with a zero byte gives its length of 5 explicitly, or the view would stop after the a.
  const struct {
    std::string_view input;
    std::string_view expected;
  } kCases[] = {
      {"", ""},
      {"plain/path name", "plain/path name"},
      {"say \"hi\"\\now\t\x1b[31mred\x7f",
       "say \\\"hi\\\"\\\\now\\t\\u001b[31mred\\u007f"},
      {"C:\\dir\\file.cc", "C:\\\\dir\\\\file.cc"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "caf\xc3\xa9 \xe2\x9c\x93"},
      {std::string_view("a\0b\r\n", 5), "a\\u0000b\\r\\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(json_escape(c.input, JsonDel::Escape), c.expected);
  }
}

TEST(JsonEscape, KeepsDelWhenAsked) {
  // The last row holds a raw DEL on both sides; the other rows contain none and follow the
  // ordinary rules.
  const struct {
    std::string text;
    std::string escaped;
  } kCases[] = {
      {"/proj/target/debug/vesk", "/proj/target/debug/vesk"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"\n\r\t\b\f", "\\n\\r\\t\\b\\f"},
      {std::string("\x01\x1F\0", 3), "\\u0001\\u001f\\u0000"},
      {"caf\xC3\xA9 \x7F", "caf\xC3\xA9 \x7F"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_escape(c.text, JsonDel::Keep), c.escaped);
  }
}

}  // namespace
}  // namespace textkit
