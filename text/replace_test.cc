#include "text/replace.h"

#include <gtest/gtest.h>

namespace textkit {
namespace {

TEST(ReplaceAll, EveryOccurrenceLeftToRightWithoutOverlaps) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } const kCases[] = {
      {"a\\b\\c", "\\", "/", "a/b/c"},
      {"\\a\\", "\\", "\\\\", "\\\\a\\\\"},  // replacements not searched again
      {"aaa", "aa", "b", "ba"},              // no overlaps, from the left
      {"abab", "ab", "", ""},
      {"xyz", "q", "r", "xyz"},
      {"", "a", "b", ""},
      {"aa", "a", "aa", "aaaa"},  // growing text ends
      {"ab", "abc", "x", "ab"},   // `from` longer than the text
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected);
  }
}

}  // namespace
}  // namespace textkit
