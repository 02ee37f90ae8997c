/*
 * Runs a table of capabilities and parameters through expand_capability and compares each result
 * with the expected text, or with nothing where the string must be refused. An overlong run of
 * pushes is tested apart, after the table.
 */
#include "runner/terminfo/terminfo_expand.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(TerminfoExpand, ExpandsParameterizedStrings) {
  // Three ranges of colours: 1 is below 8 and gives "3" and 1; 9 is below 16 and gives "9" and 9 -
  // 8 = 1; 100 falls through to "38;5;100".
  const char kSetaf256[] =
      "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  struct Case {
    const char* cap;
    std::vector<int> params;
    // nullopt and "" differ: a refused string against one that expands to no text.
    std::optional<std::string> expected;
  } const kCases[] = {
      {kSetaf256, {1}, "\x1b[31m"},
      {kSetaf256, {9}, "\x1b[91m"},
      {kSetaf256, {100}, "\x1b[38;5;100m"},
      {"\x1b[3%p1%dm", {3}, "\x1b[33m"},
      {"%i%p1%d;%p2%dH", {4, 9}, "5;10H"},
      {"%p1%{2}%*%d", {3}, "6"},
      {"%p1%'a'%+%c", {1}, "b"},
      {"%p1%:-3d|%p1%03d|%p1%x", {26}, "26 |026|1a"},
      {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
      {"%?%p1%t%?%p2%tboth%;%eneither%;", {0, 1}, "neither"},
      {"%p1%{0}%/%d", {5}, "0"},
      {"%%%p1%PA%gA%d", {7}, "%7"},
      {"%p1%!%d%p1%~%d", {0}, "1-1"},
      {"\x1b(B\x1b[m", {}, "\x1b(B\x1b[m"},
      {"\x1b[m\x0f$<2>", {}, "\x1b[m\x0f"},
      {"a$<5*/>b$<x>c$<>", {}, "ab$<x>c$<>"},
      {"%p", {1}, std::nullopt},
      {"%d", {}, std::nullopt},
      {"%{12", {}, std::nullopt},
      {"%'a", {}, std::nullopt},
      {"%p1%Pz%g!", {1}, std::nullopt},
      {"%z", {}, std::nullopt},
      {"%?%p1%t", {1}, ""},
      {"%?%p1%t", {0}, ""},
      // A conditional that the end of the string closes (no "%;").
      {"\033b%?%p1%{0}%=%t1%e%p1%{1}%=%t2%e?", {1}, "\033b2"},
      {"\033b%?%p1%{0}%=%t1%e%p1%{1}%=%t2%e?", {9}, "\033b?"},
      {"a%?%p1%tb%ec", {0}, "ac"},
      {"a%?%p1%tb%ec", {1}, "ab"},
      {"a%?%p1%tb%", {0}, "a"},
      {"%p1%9999d", {1}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cap);
    EXPECT_EQ(expand_capability(c.cap, c.params), c.expected);
  }
  // 100 pushes with no pop in between run past the 64 values the stack holds.
  std::string deep;
  for (int i = 0; i < 100; ++i)
    deep += "%p1";
  EXPECT_EQ(expand_capability(deep, std::vector<int>{1}), std::nullopt);
}

}  // namespace
}  // namespace runner
