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
    const ResultList RunSummary::*list;
    const std::size_t RunSummary::*counter;
    const char* kept_output;
  } const kCases[] = {
      {"pass", TestOutcome::ok(), &RunSummary::passes, &RunSummary::passed,
       "out\n"},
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
    TestDescriptor descriptor;
    descriptor.name = c.name;
    record_result(summary, descriptor, c.outcome, "out\n");
    record_result(summary, descriptor, c.outcome, "");
    EXPECT_EQ(summary.*c.counter, 2U);
    EXPECT_EQ(summary.passed + summary.failed + summary.ignored, 2U);
    const ResultList& list = summary.*c.list;
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(summary.passes.size() + summary.ignores.size() +
                  summary.failures.size() + summary.time_failures.size(),
              2U);
    EXPECT_EQ(list[0].first.name, c.name);
    EXPECT_EQ(list[0].second, c.kept_output);
  }
}

}  // namespace
}  // namespace runner
