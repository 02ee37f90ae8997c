/*
 * Feeds whole argument lists to the scanner and checks either the exact error message or the
 * recorded values and free arguments. The error cases also pin which error wins when a command
 * line holds several.
 */
#include "runner/option_scanner.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/option_table.h"

namespace runner {
namespace {

TEST(ScanArguments, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Unrecognized names are found during the pass and repeats only after it, so "--list --list
  // --bogus" reports 'bogus'. "--help" does not cut the scan short either. "-q --quiet" counts as
  // a repeat because both names lead to the same row, reported by its long name.
  const Case kCases[] = {
      {{"-x"}, "Unrecognized option: 'x'"},
      {{"--lis"}, "Unrecognized option: 'lis'"},
      {{"--list-all"}, "Unrecognized option: 'list-all'"},
      {{"-qx"}, "Unrecognized option: 'x'"},
      // An empty long name is no option, not the `-Z` row without one.
      {{"--=unstable-options"}, "Unrecognized option: ''"},
      {{"---"}, "Unrecognized option: '-'"},
      {{"-\xC3\xA9"}, "Unrecognized option: '\xC3\xA9'"},
      {{"--help", "--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--list", "--list", "--bogus"}, "Unrecognized option: 'bogus'"},
      {{"--list=yes"}, "Option 'list' does not take an argument"},
      {{"--list="}, "Option 'list' does not take an argument"},
      {{"--h=1"}, "Option 'h' does not take an argument"},
      {{"--test-threads"}, "Argument to option 'test-threads' missing"},
      {{"-Z"}, "Argument to option 'Z' missing"},
      {{"-qZ"}, "Argument to option 'Z' missing"},
      {{"--list", "--list"}, "Option 'list' given more than once"},
      {{"-q", "--quiet"}, "Option 'quiet' given more than once"},
      {{"-h", "--help"}, "Option 'help' given more than once"},
      {{"-Za", "-Zb"}, "Option 'Z' given more than once"},
      {{"--nocapture", "--nocapture"},
       "Option 'nocapture' given more than once"},
      // Duplicates are reported in table order, not command-line order.
      {{"--quiet", "--quiet", "--list", "--list"},
       "Option 'list' given more than once"},
  };
  for (const Case& c : kCases) {
    std::string trace;
    // The brackets keep word boundaries visible in a failure message.
    for (const std::string& arg : c.args)
      trace += "[" + arg + "] ";
    SCOPED_TRACE(trace);
    // Fresh for each case, since the scanner appends and leftover entries would count as repeats.
    OptionOccurrences found;
    std::vector<std::string> free_args;
    const UsageStatus status = scan_arguments(c.args, &found, &free_args);
    // Must stop the test here, because the next line reads the error of a failed status.
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, c.message);
  }
}

// Values by "=", by the next word and attached to a short run; a flag
// inside a run; "--" ends the options and is itself dropped once; "-" and
// "" are free arguments.
TEST(ScanArguments, OccurrencesAndFreeArguments) {
  // The word after the bare "--skip" is "--list", which becomes its value, so List stays absent.
  // In "-qZunstable-options" q is a flag and Z takes the remaining text. After the first "--",
  // "--color" needs no value because it is no longer an option.
  const std::vector<std::string> args = {
      "a",       "--skip=b", "--skip",         "--list", "-qZunstable-options",
      "-",       "",         "--test-threads", "3",      "--",
      "--color", "--"};
  OptionOccurrences found;
  std::vector<std::string> free_args;
  ASSERT_TRUE(scan_arguments(args, &found, &free_args).ok());
  EXPECT_EQ(found.values(OptionId::Skip),
            (std::vector<std::string>{"b", "--list"}));
  EXPECT_FALSE(found.has(OptionId::List));
  EXPECT_TRUE(found.has(OptionId::Quiet));
  // Asserted before the dereference below, as value() gives nullptr for an absent option.
  ASSERT_NE(found.value(OptionId::Unstable), nullptr);
  EXPECT_EQ(*found.value(OptionId::Unstable), "unstable-options");
  ASSERT_NE(found.value(OptionId::TestThreads), nullptr);
  EXPECT_EQ(*found.value(OptionId::TestThreads), "3");
  EXPECT_FALSE(found.has(OptionId::Color));
  // Free arguments keep their command-line order, including those on both sides of "--".
  EXPECT_EQ(free_args,
            (std::vector<std::string>{"a", "-", "", "--color", "--"}));
  EXPECT_EQ(found.value(OptionId::Format), nullptr);
}

}  // namespace
}  // namespace runner
