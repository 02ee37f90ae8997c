/*
 * Pins the exact output of the line diff and the byte report, since people read these texts as
 * they are. Tables cover the usual and the edge inputs with one fixed context each, and separate
 * tests vary the context, exceed the search limit and place a difference far from the start. Each
 * table row sets a trace label, so a failure names its row.
 */
#include "text/diff.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace textkit {
namespace {

struct DiffCase {
  const char* label;
  std::string_view expected;
  std::string_view actual;
  std::string_view diff;  // without the two label lines
};

TEST(UnifiedLineDiff, TableOfCases) {
  // Where a hex escape is followed by the letter b the literal is split, because b would otherwise
  // be read as another hex digit.
  const DiffCase kCases[] = {
      {"equal texts", "a\nb\n", "a\nb\n", ""},
      {"both empty", "", "", ""},
      {"changed line", "a\nb\nc\n", "a\nB\nc\n",
       "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"added line", "a\nc\n", "a\nb\nc\n", "@@ -1,2 +1,3 @@\n a\n+b\n c\n"},
      {"removed line", "a\nb\nc\n", "a\nc\n", "@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
      {"expected empty", "", "x\ny\n", "@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"actual empty", "x\n", "", "@@ -1 +0,0 @@\n-x\n"},
      {"no final line feed in actual", "a\nb\n", "a\nb",
       "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"no final line feed in expected", "a", "a\n",
       "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n"},
      {"carriage return shown", "a\nb\n", "a\r\nb\r\n",
       "@@ -1,2 +1,2 @@\n-a\n-b\n+a\\r\n+b\\r\n"},
      {"tab against spaces", "x  y\n", "x\ty\n",
       "@@ -1 +1 @@\n-x  y\n+x\\ty\n"},
      {"invisible characters", "a b\n",
       "a\xC2\xA0"
       "b\xE2\x80\x8B\x1B[m\n",
       "@@ -1 +1 @@\n-a b\n+a\\u{00A0}b\\u{200B}\\x1b[m\n"},
      {"bytes that are not UTF-8", "\xC3\xA9\n", "\xE9\xFF\n",
       "@@ -1 +1 @@\n-\xC3\xA9\n+\\xe9\\xff\n"},
      {"only the hunk near the change", "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
       "1\n2\n3\n4\n5\n6\n7\nX\n9\n",
       "@@ -5,5 +5,5 @@\n 5\n 6\n 7\n-8\n+X\n 9\n"},
      {"two hunks apart", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
       "A\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\nB\n",
       "@@ -1,4 +1,4 @@\n-1\n+A\n 2\n 3\n 4\n"
       "@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+B\n"},
      {"close changes share one hunk", "1\n2\n3\n4\n5\n6\n7\n8\n",
       "A\n2\n3\n4\n5\n6\n7\nB\n",
       "@@ -1,8 +1,8 @@\n-1\n+A\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+B\n"},
      {"moved block keeps the common lines", "a\nb\nc\nd\ne\n",
       "a\nd\nb\nc\ne\n", "@@ -1,5 +1,5 @@\n a\n+d\n b\n c\n-d\n e\n"},
  };
  for (const DiffCase& row : kCases) {
    SCOPED_TRACE(row.label);
    const std::string diff =
        unified_line_diff(row.expected, row.actual, "golden/out.txt", "actual");
    // Equal texts must give nothing at all, not even the label lines, so these rows are compared
    // without them.
    if (row.diff.empty()) {
      EXPECT_EQ(diff, "");
    } else {
      EXPECT_EQ(diff,
                "--- golden/out.txt\n+++ actual\n" + std::string(row.diff));
    }
  }
}

// With no context the hunk holds just the changed line, and both counts are 1 and therefore left
// out of the header.
TEST(UnifiedLineDiff, ContextIsAParameter) {
  EXPECT_EQ(unified_line_diff("1\n2\n3\n", "1\nX\n3\n", "e", "a", 0),
            "--- e\n+++ a\n@@ -2 +2 @@\n-2\n+X\n");
}

TEST(UnifiedLineDiff, TextsBeyondTheEditLimitStillGiveACorrectDiff) {
  // Every line differs: more edits than the search keeps, so the middle is
  // shown as removed and added whole.
  std::string expected;
  std::string actual;
  // 3000 different lines on each side need 6000 edits, three times the limit of 2000.
  for (int i = 0; i < 3000; ++i) {
    expected += "e" + std::to_string(i) + "\n";
    actual += "a" + std::to_string(i) + "\n";
  }
  const std::string diff = unified_line_diff(expected, actual, "e", "a");
  // The two label lines take 12 characters and the start of the hunk header 18, which makes 30.
  EXPECT_EQ(diff.substr(0, 30), "--- e\n+++ a\n@@ -1,3000 +1,3000");
  // The last removed line stands directly before the first added one, which shows that the two
  // blocks are not interleaved.
  EXPECT_NE(diff.find("\n-e2999\n+a0\n"), std::string::npos);
}

struct BytesCase {
  const char* label;
  std::string_view expected;
  std::string_view actual;
  std::string_view report;
};

TEST(FirstByteDifference, TableOfCases) {
  using namespace std::string_view_literals;
  // The row with a zero byte needs the sv suffix: as a plain C string it would end at that byte
  // and be empty.
  const BytesCase kCases[] = {
      {"equal", "abc", "abc", ""},
      {"one byte differs", "Hello world", "Hello, world",
       "first difference at byte 5 (0x5); expected 11 bytes, actual 12 bytes\n"
       "  expected: 65 6c 6c 6f [20] 77 6f 72 6c  |ello worl|\n"
       "  actual:   65 6c 6c 6f [2c] 20 77 6f 72  |ello, wor|\n"},
      {"actual ends early", "abc", "ab",
       "first difference at byte 2 (0x2); expected 3 bytes, actual 2 bytes\n"
       "  expected: 61 62 [63]   |abc|\n"
       "  actual:   61 62 [end]  |ab|\n"},
      {"expected empty", "", "\x00\xFF"sv,
       "first difference at byte 0 (0x0); expected 0 bytes, actual 2 bytes\n"
       "  expected: [end]    ||\n"
       "  actual:   [00] ff  |..|\n"},
  };
  for (const BytesCase& row : kCases) {
    SCOPED_TRACE(row.label);
    // With a context of 4 and a difference at byte 5 the window starts at byte 1, which is why the
    // text column begins with "ello".
    EXPECT_EQ(first_byte_difference(row.expected, row.actual, 4), row.report);
  }
}

// The difference at byte 60 with context 2 shows bytes 58 to 62, so the window is cut on both
// sides while the offset still counts from the start of the input.
TEST(FirstByteDifference, WindowStartsContextBytesBeforeTheDifference) {
  const std::string expected(100, 'x');
  std::string actual = expected;
  actual[60] = 'y';
  EXPECT_EQ(first_byte_difference(expected, actual, 2),
            "first difference at byte 60 (0x3c); expected 100 bytes, actual "
            "100 bytes\n"
            "  expected: 78 78 [78] 78 78  |xxxxx|\n"
            "  actual:   78 78 [79] 78 78  |xxyxx|\n");
}

}  // namespace
}  // namespace textkit
