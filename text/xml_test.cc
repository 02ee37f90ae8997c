/*
 * Checks the exact output for CDATA sections and attribute values, including line feeds, markup,
 * forbidden characters and invalid UTF-8. Both tests compare whole strings, so a misplaced section
 * boundary or reference fails the row.
 */
#include "text/xml.h"

#include <string_view>

#include <gtest/gtest.h>

namespace textkit {
namespace {

// A macro, so that it joins the string literals beside it into one.
#define FFFD "\xef\xbf\xbd"

// The first and last lines get a section even when empty, so "\n" gives two, while an empty line
// between others gives only its "&#xA;".
TEST(CdataText, Examples) {
  const struct {
    // A view with an explicit length lets the row of control characters start with a NUL.
    std::string_view input;
    std::string_view expected;
  } kCases[] = {
      {"", "<![CDATA[]]>"},
      {"a", "<![CDATA[a]]>"},
      {"a\n", "<![CDATA[a]]>&#xA;<![CDATA[]]>"},
      {"\na", "<![CDATA[]]>&#xA;<![CDATA[a]]>"},
      {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"a\nb", "<![CDATA[a]]>&#xA;<![CDATA[b]]>"},
      {"a\n\nb", "<![CDATA[a]]>&#xA;&#xA;<![CDATA[b]]>"},
      {"a\n\n\nb\n",
       "<![CDATA[a]]>&#xA;&#xA;&#xA;<![CDATA[b]]>&#xA;<![CDATA[]]>"},
      {"x]]>y", "<![CDATA[x]]]]><![CDATA[>y]]>"},
      {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
      {"]]>\n", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[]]>"},
      {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
      {"<![CDATA[]]>", "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>"},
      // Output that ends a line with a section opener keeps it and its line
      // feed.
      {"<![CDATA[\n", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
      {"x<![CDATA[\n\ny", "<![CDATA[x<![CDATA[]]>&#xA;&#xA;<![CDATA[y]]>"},
      {"tab\tcr\r&<>\"'", "<![CDATA[tab\tcr\r&<>\"']]>"},
      // Characters XML 1.0 forbids become U+FFFD; C1 controls are allowed.
      {"\x1b[31mred\x1b[0m\n",
       "<![CDATA[" FFFD "[31mred" FFFD "[0m]]>&#xA;<![CDATA[]]>"},
      {std::string_view("\0\x01\x08\x0b\x0c\x0e\x1f", 7),
       "<![CDATA[" FFFD FFFD FFFD FFFD FFFD FFFD FFFD "]]>"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd\xc2\x85",
       "<![CDATA[" FFFD FFFD FFFD "\xc2\x85]]>"},
      // Each maximal invalid sequence becomes one U+FFFD.
      {"bad \xff\xc3( \xe2\x9c end",
       "<![CDATA[bad " FFFD FFFD "( " FFFD " end]]>"},
      {"caf\xc3\xa9", "<![CDATA[caf\xc3\xa9]]>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(xml_cdata_text(c.input), c.expected);
  }
}

// Apostrophe, tab and carriage return pass through unchanged. In the last row FF is replaced while
// decoding, and 1B afterwards as a forbidden character.
TEST(XmlAttributeText, EscapesMarkupAndLineFeeds) {
  const struct {
    std::string_view input;
    std::string_view expected;
  } kCases[] = {
      {"plain", "plain"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"one\ntwo\tthree\r", "one&#xA;two\tthree\r"},
      {"esc\x1b bad\xff", "esc" FFFD " bad" FFFD},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(xml_attribute_text(c.input), c.expected);
  }
}

#undef FFFD

}  // namespace
}  // namespace textkit
