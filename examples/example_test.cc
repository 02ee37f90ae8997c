// Tests of a small word counter, written with the runner's GOLDEN_TEST.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runner/api/test.h"

using namespace runner::checks;

namespace {

// Two small text helpers and the tests that pin them down, including one expected failure and one
// ignored test. Both helpers treat space, newline and tab as blanks.
std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    // Counts a word at its first letter only, so the double space in "one two  three" still gives
    // 3.
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

std::string first_word(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \n\t");
  if (start == std::string_view::npos) {
    throw std::invalid_argument("no word in the text");
  }
  // For "  hello world" start is 2 and the next blank 7, giving length 5. Without a later blank,
  // substr cuts the huge length at the text's end.
  return std::string(
      text.substr(start, text.find_first_of(" \n\t", start) - start));
}

GOLDEN_TEST(counts_words) {
  check_eq(count_words("one two  three"), 3);
}

GOLDEN_TEST(counts_nothing_in_blanks) {
  check_eq(count_words(" \t\n"), 0, "blank text");
}

GOLDEN_TEST(finds_the_first_word) {
  check_eq(first_word("  hello world"), "hello");
}

GOLDEN_TEST(first_word_of_blanks_fails, runner::must_fail("no word")) {
  (void)first_word("   ");
}

GOLDEN_TEST(counts_a_large_file, runner::ignored("takes minutes")) {
  check(false, "not written yet");
}

}  // namespace
