/*
 * Pins where record_result puts a result: a table takes each outcome kind through its counter and
 * list, and a second test covers passes that are counted but not kept.
 */
#include "runner/results.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(RecordResult, CountsEachOutcomeIntoItsListWithItsOutput) {
  struct Case {
    const char* name;
    TestOutcome outcome;
    // Pointers to members let one loop check a different list and counter for each row.
    const ResultList RunSummary::*list;
    const std::size_t RunSummary::*counter;
    const char* kept_output;
    // Only the pass row turns this on; without it the pass would be counted but its list would
    // stay empty.
    bool show_output = false;
  } const kCases[] = {
      {"pass", TestOutcome::ok(), &RunSummary::passes, &RunSummary::passed,
       "out\n", true},
      {"ignored", TestOutcome::ignored(), &RunSummary::ignores,
       &RunSummary::ignored, "out\n"},
      {"failed", TestOutcome::failed(), &RunSummary::failures,
       &RunSummary::failed, "out\n"},
      {"failed with a message", TestOutcome::failed_with("why"),
       &RunSummary::failures, &RunSummary::failed, "out\nnote: why"},
      {"time limit", TestOutcome::time_limit_exceeded(),
       &RunSummary::time_failures, &RunSummary::failed, "out\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunSummary summary;
    summary.show_output = c.show_output;
    TestDescriptor descriptor;
    descriptor.name = c.name;
    record_result(summary, descriptor, c.outcome, "out\n");
    // Recording twice shows that results add up: counter and list both reach 2, and the first
    // entry still holds the first output.
    record_result(summary, descriptor, c.outcome, "");
    EXPECT_EQ(summary.*c.counter, 2U);
    // The sums here and below also come to 2, so no result landed in a second counter or list.
    EXPECT_EQ(summary.passed + summary.failed + summary.ignored, 2U);
    const ResultList& list = summary.*c.list;
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(summary.passes.size() + summary.ignores.size() +
                  summary.failures.size() + summary.time_failures.size(),
              2U);
    EXPECT_EQ(list[0].first.name, c.name);
    EXPECT_EQ(list[0].second.str(), c.kept_output);
  }
}

TEST(RecordResult, CountsPassesWithoutKeepingThemUnlessOutputIsShown) {
  RunSummary summary;
  TestDescriptor descriptor;
  descriptor.name = "quiet";
  record_result(summary, descriptor, TestOutcome::ok(), "out\n");
  // The failure is kept under the same unset `show_output`, so the flag does not simply drop every
  // result.
  record_result(summary, descriptor, TestOutcome::failed(), "bad\n");
  EXPECT_EQ(summary.passed, 1U);
  EXPECT_TRUE(summary.passes.empty());
  ASSERT_EQ(summary.failures.size(), 1U);
  EXPECT_EQ(summary.failures[0].second.str(), "bad\n");
}

}  // namespace
}  // namespace runner
