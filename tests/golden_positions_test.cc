// Every position the golden suite reports points at what it names in the
// suite's source: a catalogue span at the case function's name, a check
// position at the start of the call that fails there. The positions come
// from golden_positions.h, the table the suite itself uses.
#include "tests/golden_positions.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"

namespace golden {
namespace {

// The suite's source, one string per line (without line feeds).
const std::vector<std::string>& source_lines() {
  static const std::vector<std::string> lines = [] {
    const std::string text = platform::support::read_file(GOLDEN_SUITE_SOURCE);
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      split.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return split;
  }();
  return lines;
}

// The text from `line`:`column` (both counted from 1) to the end of the
// file, or nothing when the position lies outside it. Columns count bytes:
// the suite's source is ASCII up to every position.
std::string text_at(std::size_t line, std::size_t column) {
  const std::vector<std::string>& lines = source_lines();
  if (line == 0 || column == 0 || line > lines.size() ||
      column > lines[line - 1].size() + 1) {
    return {};
  }
  std::string rest = lines[line - 1].substr(column - 1);
  for (std::size_t i = line; i < lines.size(); ++i)
    rest += "\n" + lines[i];
  return rest;
}

// What stands at the position, for failure messages.
std::string line_text(std::size_t line) {
  const std::vector<std::string>& lines = source_lines();
  return line >= 1 && line <= lines.size() ? lines[line - 1] : "<no line>";
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

TEST(GoldenPositions, TheSourcePathNamesTheSuite) {
  const std::string path = GOLDEN_SUITE_SOURCE;
  ASSERT_GE(path.size(), kSuiteSource.size());
  EXPECT_EQ(path.substr(path.size() - kSuiteSource.size()), kSuiteSource);
  EXPECT_GT(source_lines().size(), 300U);
}

TEST(GoldenPositions, EachSpanCoversItsCaseFunctionsName) {
  for (const CaseSpan& span : kCaseSpans) {
    SCOPED_TRACE(std::string(span.name) + " at " + std::to_string(span.line) +
                 ":" + std::to_string(span.column) + ": " +
                 line_text(span.line));
    const std::string text = text_at(span.line, span.column);
    // The name and nothing more: what follows opens the parameter list, what
    // comes before is no part of an identifier.
    EXPECT_EQ(text.substr(0, span.name.size() + 1),
              std::string(span.name) + "(");
    const std::string& line = line_text(span.line);
    if (span.column > 1) {
      EXPECT_FALSE(is_identifier_char(line[span.column - 2]));
    }
  }
}

TEST(GoldenPositions, EachCheckPositionIsTheStartOfItsCall) {
  std::set<std::pair<std::size_t, std::size_t>> seen;
  for (const CheckPosition& position : kCheckPositions) {
    SCOPED_TRACE(std::string(position.tag) + " at " +
                 std::to_string(position.line) + ":" +
                 std::to_string(position.column) + ": " +
                 line_text(position.line));
    EXPECT_TRUE(seen.insert({position.line, position.column}).second)
        << "two checks share a position";
    const std::string text = text_at(position.line, position.column);
    EXPECT_EQ(text.substr(0, position.call.size()), position.call);
    const std::string& line = line_text(position.line);
    if (position.column > 1) {
      EXPECT_FALSE(is_identifier_char(line[position.column - 2]));
    }
    // The statement the call belongs to reports this very check, and no
    // other statement does.
    const std::string statement = text.substr(0, text.find(';'));
    const std::string reported = "at(Check::" + std::string(position.tag) + ")";
    EXPECT_NE(statement.find(reported), std::string::npos) << statement;
    std::size_t uses = 0;
    for (const std::string& l : source_lines()) {
      for (std::size_t at = l.find(reported); at != std::string::npos;
           at = l.find(reported, at + 1)) {
        ++uses;
      }
    }
    EXPECT_EQ(uses, 1U);
  }
}

}  // namespace
}  // namespace golden
