/*
 * Checks parse_terminfo against descriptions built by hand: both number sizes must give the right
 * values, and cut or altered bytes must be refused.
 */
#include "runner/console/terminfo_reader.h"

#include <string>

#include <gtest/gtest.h>

#include "runner/console/testing/compiled_description.h"

namespace runner {
namespace {

using test_support::compiled_description;

// 0x10000 does not fit in 16 bits, so it is tried in the extended format only, where it shows that
// the upper half of a number is read too.
TEST(TerminfoReader, ParsesBothNumberFormats) {
  struct Case {
    bool extended;
    int colors;
  } const kCases[] = {{false, 8}, {true, 8}, {true, 0x10000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.colors);
    TermInfo info;
    ASSERT_TRUE(
        parse_terminfo(compiled_description(c.extended, c.colors), &info));
    EXPECT_EQ(info.colors, c.colors);
    EXPECT_EQ(info.strings["setaf"], "\x1b[3%p1%dm");
    EXPECT_EQ(info.strings["setab"], "\x1b[4%p1%dm");
    EXPECT_EQ(info.strings["sgr0"], "\x1b[m");
    EXPECT_FALSE(info.strings.contains("op"));
  }
}

TEST(TerminfoReader, RejectsEveryTruncationAndBadMagic) {
  const std::string whole = compiled_description(false, 8);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    TermInfo info;
    EXPECT_FALSE(parse_terminfo(whole.substr(0, size), &info)) << size;
  }
  std::string bad = whole;
  bad[0] = 'X';
  TermInfo info;
  EXPECT_FALSE(parse_terminfo(bad, &info));
  // A string offset past the table.
  std::string unterminated = whole;
  // The last byte is the NUL that ends sgr0. With 'm' in its place that string has no end inside
  // the table.
  unterminated.back() = 'm';
  EXPECT_FALSE(parse_terminfo(unterminated, &info));
}

}  // namespace
}  // namespace runner
