// Executables whose tests are defined with GOLDEN_TEST, and runs split into
// shards, driven from outside.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

#include "text/replace.h"

namespace {

using e2e::ProgramRun;
using e2e::reported;
using e2e::run_clean;

// The order is part of the expectation: both the listing and the sorted union of the shards are
// compared with this list as it stands, so a new name must go in at its sorted place. The literal
// counts of 8 and 7 further down change with it.
const std::vector<std::string> kAllTests = {
    "accepts_success",        "adds",       "counts_bytes",  "divides_by_zero",
    "ignored_without_reason", "joins_text", "needs_network", "round_trip",
};

struct Position {
  std::size_t line = 0;  // 0: not found
  std::size_t column = 0;
};

// Line and column (from 1) of `offset` bytes past the first occurrence of
// `needle` in the fixture's source.
Position position_in_fixture(std::string_view needle, std::size_t offset) {
  // A source that cannot be opened makes the first getline fail, so it ends in the same zero line
  // as a missing needle. Callers assert on the line before they use the position.
  std::ifstream source(REGISTERED_FIXTURE_SOURCE);
  std::size_t number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    // Only the first matching line counts, so a needle must not appear earlier in the source, for
    // instance in a comment. `at` counts from 0, hence the added 1.
    if (const auto at = line.find(needle); at != std::string::npos) {
      return {number, at + 1 + offset};
    }
  }
  return {};
}

TEST(Registered, ListsEveryTestSortedByName) {
  const ProgramRun run = run_clean(REGISTERED_FIXTURE, {"--list"});
  std::string expected;
  for (const std::string& name : kAllTests)
    expected += name + ": test\n";
  expected += "\n8 tests, 0 benchmarks\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 0);
}

TEST(Registered, SpansCoverTheNameInTheDefiningLine) {
  // The offset 12 is the length of `GOLDEN_TEST(`, which moves the position onto the `a` of the
  // name. For a definition at the start of a line the column is 0 + 1 + 12 = 13.
  const Position name = position_in_fixture("GOLDEN_TEST(adds)", 12);
  ASSERT_NE(name.line, 0u);
  const ProgramRun run = run_clean(
      REGISTERED_FIXTURE, {"--list", "-Zunstable-options", "--format=json"},
      {{"GOLDEN_ALLOW_UNSTABLE", "1"}});
  const std::string line = std::to_string(name.line);
  // Backslashes in the path are doubled because the listing is JSON. The end column lies one past
  // the name: `adds` has 4 characters, so a start at 13 ends at 17.
  const std::string span =
      "\"name\": \"adds\", \"ignore\": false, \"ignore_message\": \"\", "
      "\"source_path\": \"" +
      textkit::replace_all(REGISTERED_SOURCE_PATH, "\\", "\\\\") +
      "\", \"start_line\": " + line +
      ", \"start_col\": " + std::to_string(name.column) +
      ", \"end_line\": " + line +
      ", \"end_col\": " + std::to_string(name.column + 4) + " }";
  EXPECT_NE(run.out.find(span), std::string::npos) << run.out;
}

TEST(Registered, RunsWithMarksApplied) {
  const ProgramRun run = run_clean(REGISTERED_FIXTURE, {"--test-threads=1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Each line is searched for by itself, so this loop does not check their order. The should-panic
  // test counts as passed, which gives 6 passed and 2 ignored out of 8.
  for (const char* line : {
           "test divides_by_zero - should panic ... ok\n",
           "test needs_network ... ignored, needs a network\n",
           "test ignored_without_reason ... ignored\n",
           "test round_trip ... ok\n",
           "6 passed; 0 failed; 2 ignored; 0 measured; 0 filtered out",
       }) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

TEST(Registered, FailedCheckReportsLeftRightAndTheCallersPosition) {
  const ProgramRun run =
      run_clean(REGISTERED_FIXTURE_FAILING, {"--exact", "wrong_sum"});
  EXPECT_EQ(run.status, 101);
  // The check's own position: clang gives the callee's first character,
  // g++ the opening parenthesis of the call.
  const Position check = position_in_fixture("check_eq(2 + 2, 5", 0);
  ASSERT_NE(check.line, 0u);
  // Named from the project root, as the test's own position is.
  const std::string at = " panicked at " REGISTERED_SOURCE_PATH ":" +
                         std::to_string(check.line) + ":";
  // `check_eq` is 8 characters long, so the second alternative is the column of the parenthesis
  // after it. The trailing `:\n` keeps a column such as 3 from matching the beginning of 35.
  EXPECT_TRUE(run.out.find(at + std::to_string(check.column) + ":\n") !=
                  std::string::npos ||
              run.out.find(at + std::to_string(check.column + 8) + ":\n") !=
                  std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("assertion `left == right` failed: sum\n  left: 4\n "
                         "right: 5\n"),
            std::string::npos)
      << run.out;
}

TEST(Sharding, ThreeShardsRunEveryTestOnce) {
  const ProgramRun whole = run_clean(REGISTERED_FIXTURE, {});
  ASSERT_EQ(whole.status, 0);
  std::vector<std::string> union_of_shards;
  for (const char* index : {"0", "1", "2"}) {
    SCOPED_TRACE(index);
    const ProgramRun shard =
        run_clean(REGISTERED_FIXTURE, {},
                  {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", index}});
    EXPECT_EQ(shard.status, 0) << shard.err;
    const std::vector<std::string> names = reported(shard.out);
    // Tests that belong to other shards are reported as filtered out: a shard that reports 3 names
    // must show 5. The leading `; ` keeps 5 from matching the end of 15.
    EXPECT_NE(shard.out.find("; " + std::to_string(8 - names.size()) +
                             " filtered out"),
              std::string::npos)
        << shard.out;
    union_of_shards.insert(union_of_shards.end(), names.begin(), names.end());
  }
  // Names arrive shard by shard and need sorting before the comparison. Keeping them in a vector
  // matters, because a test run by two shards stays in twice and fails the comparison, where a set
  // would hide it.
  std::sort(union_of_shards.begin(), union_of_shards.end());
  EXPECT_EQ(union_of_shards, reported(whole.out));
  EXPECT_EQ(union_of_shards, kAllTests);
}

TEST(Sharding, SplitsTheFilteredSelectionByPosition) {
  // The selection is accepts_success, adds, divides_by_zero; shard 1 of 2
  // holds its second entry whatever the shuffle does.
  const ProgramRun run = run_clean(
      REGISTERED_FIXTURE,
      {"a", "--skip", "ignored", "--skip", "needs", "--skip", "round", "--skip",
       "joins", "--skip", "counts", "-Zunstable-options", "--shuffle-seed=7"},
      {{"TEST_TOTAL_SHARDS", "2"},
       {"TEST_SHARD_INDEX", "1"},
       {"GOLDEN_ALLOW_UNSTABLE", "1"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(reported(run.out), std::vector<std::string>{"adds"});
  // The entries left to the other shard are counted together with those the filters removed, so 8
  // registered tests less the one that ran leaves 7.
  EXPECT_NE(run.out.find("1 passed; 0 failed; 0 ignored; 0 measured; 7 "
                         "filtered out"),
            std::string::npos)
      << run.out;
}

TEST(Sharding, BadVariablesAreAnInternalFailure) {
  struct Case {
    e2e::Env env;
    // Indexes count from 0, so 3 is the first value out of range for 3 shards. The last case sets
    // an index with no total, which is an error too and does not fall back to an unsharded run.
    std::string message;
  } const kCases[] = {
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (`3`)."},
      {{{"TEST_TOTAL_SHARDS", "x"}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is `x`, should be a number."},
      {{{"TEST_SHARD_INDEX", "0"}},
       "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    const ProgramRun run = run_clean(REGISTERED_FIXTURE, {}, c.env);
    EXPECT_EQ(run.status, 101);
    // Nothing may reach standard output, not even the line that announces the run, so the
    // variables have to be checked before reporting starts.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("panicked at"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(Sharding, ListingShowsTheWholeSelection) {
  // Index 9 is out of range for 3 shards and would stop a run, yet the listing succeeds with all 8
  // tests, so listing must not apply the variables.
  const ProgramRun run =
      run_clean(REGISTERED_FIXTURE, {"--list"},
                {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "9"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("8 tests, 0 benchmarks"), std::string::npos);
}

TEST(Sharding, StatusFileIsCreated) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / "registered_shard_status";
  // A file left by an earlier run would satisfy the existence check below. Removing a path that
  // does not exist is not an error.
  std::filesystem::remove(file);
  const ProgramRun run = run_clean(REGISTERED_FIXTURE, {"adds"},
                                   {{"TEST_TOTAL_SHARDS", "2"},
                                    {"TEST_SHARD_INDEX", "0"},
                                    {"TEST_SHARD_STATUS_FILE", file.string()}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);

  // Here the status file is requested without a shard total or index, and it is still attempted:
  // failing to create it ends the run with 101.
  const ProgramRun unwritable =
      run_clean(REGISTERED_FIXTURE, {"adds"},
                {{"TEST_SHARD_STATUS_FILE", "/nonexistent-dir/status"}});
  EXPECT_EQ(unwritable.status, 101);
  EXPECT_NE(unwritable.err.find("TEST_SHARD_STATUS_FILE is "
                                "`/nonexistent-dir/status`, which cannot be "
                                "created"),
            std::string::npos)
      << unwritable.err;
}

}  // namespace
