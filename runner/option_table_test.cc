/*
 * Compares the full help text with a stored copy, then checks single layout rules and the table's
 * own promises, so that a failure points to the rule that broke. The lookups are checked by going
 * from every row to its id and names and back.
 */
#include "runner/option_table.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace runner {
namespace {

std::string read_file(const std::string& path) {
  // Binary mode keeps line ends as stored, since the comparison is byte for byte. A file that
  // cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RenderHelp, MatchesExpectedText) {
  const std::string expected =
      read_file(std::string(GOLDEN_TESTDATA_DIR) + "/help.txt");
  // Reports a missing file as such, not as a huge text difference.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(render_help("golden_vesk"), expected);
}

TEST(RenderHelp, RowLayout) {
  const std::string help = render_help("./target/debug/golden_vesk");
  EXPECT_TRUE(
      help.starts_with("Usage: ./target/debug/golden_vesk [OPTIONS] "
                       "[FILTERS...]\n\nOptions:\n"));
  // The cases cover padding to the description column, a left column too wide for it, a short and
  // long name together, and a short name alone.
  const std::string kRows[] = {
      "\n        --ignored       Run only ignored tests\n",
      "\n        --include-ignored \n"
      "                        Run ignored and not ignored tests\n",
      "\n    -h, --help          Display this message\n",
      "\n    -Z unstable-options Enable preview-only flags:\n",
  };
  for (const std::string& row : kRows) {
    EXPECT_NE(help.find(row), std::string::npos) << row;
  }
  // `--no-capture` has a hyphen inside and does not match, so this finds only the hidden option.
  EXPECT_EQ(help.find("nocapture"), std::string::npos);
}

TEST(OptionTable, VisibleRows) {
  const std::vector<OptionSpec>& table = option_table();
  ASSERT_EQ(table.size(), 23u);
  EXPECT_EQ(table.front().long_name, "include-ignored");
  EXPECT_EQ(table[8].short_name, "h");
  EXPECT_EQ(table[18].short_name, "Z");
  EXPECT_EQ(table[18].long_name, "");
  EXPECT_EQ(table.back().long_name, "shuffle-seed");
  for (const OptionSpec& spec : table) {
    SCOPED_TRACE(spec.long_name);
    EXPECT_EQ(spec.repeatable, spec.long_name == "skip");
    // help_row() prints a hint only for options that take a value, so a hint on a flag would be
    // lost.
    EXPECT_EQ(spec.takes_value, !spec.hint.empty());
  }
}

TEST(OptionTable, EachIdNamesItsOwnRow) {
  std::set<OptionId> seen;
  for (const OptionSpec& spec : all_options()) {
    SCOPED_TRACE(spec.long_name);
    EXPECT_TRUE(seen.insert(spec.id).second);
    // Compares addresses, proving that both functions hand out the same array and not copies.
    EXPECT_EQ(&option_spec(spec.id), &spec);
    if (!spec.long_name.empty()) {
      EXPECT_EQ(find_long_option(spec.long_name), option_row(spec.id));
    }
    if (!spec.short_name.empty()) {
      EXPECT_EQ(find_short_option(spec.short_name), option_row(spec.id));
    }
  }
  EXPECT_EQ(all_options().back().long_name, "nocapture");
  EXPECT_EQ(find_long_option("no-such-option"), std::nullopt);
}

}  // namespace
}  // namespace runner
