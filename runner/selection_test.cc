/*
 * Checks selection from single name matches up to whole prepared runs. Two fixed catalogues serve
 * as input: nine plain names, and five entries marked as benchmark, ignored or should-panic. The
 * select_entries tests look at filtering and adjusted descriptors alone, while the prepare_run
 * tests add sharding, seeds, sequence numbers and the benchmark split. Clocks are passed in where
 * a seed would come from the time, which keeps the results repeatable.
 */
#include "runner/selection.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/testing/catalogue_entries.h"
#include "runner/testing/catalogue_names.h"

namespace runner {
namespace {

using support::kCatalogueNames;
using support::names_of;
using support::test_entry;

// Built once and kept for the whole process, because selected entries hold pointers into it and
// one test compares descriptor addresses across calls.
const std::vector<CatalogueEntry>& nine() {
  static const std::vector<CatalogueEntry> entries = [] {
    std::vector<CatalogueEntry> list;
    list.reserve(kCatalogueNames.size());
    for (const std::string& name : kCatalogueNames)
      list.push_back(test_entry(name));
    return list;
  }();
  return entries;
}

// A catalogue with the marks the nine lack: ignored, should-panic and a
// benchmark.
const std::vector<CatalogueEntry>& marked() {
  // The order of the five entries matters: tests below rely on a_bench at position 0 and b_ignored
  // at position 1.
  static const std::vector<CatalogueEntry> entries = [] {
    std::vector<CatalogueEntry> list;
    CatalogueEntry bench = test_entry("a_bench");
    // The plain body is cleared and a bench body set in its place, which makes is_benchmark() true
    // for this entry.
    bench.body.test = nullptr;
    bench.body.bench = [](BenchContext&) {};
    list.push_back(bench);
    CatalogueEntry ignored = test_entry("b_ignored");
    ignored.descriptor.ignore = true;
    ignored.descriptor.set_ignore_message("slow");
    list.push_back(ignored);
    list.push_back(test_entry("c_plain"));
    CatalogueEntry panics = test_entry("d_panics");
    panics.descriptor.should_panic = ShouldPanic::YesWithMessage;
    panics.descriptor.set_should_panic_message("boom");
    list.push_back(panics);
    // Carries both marks, so it shows how the options combine: ignored-only mode keeps it, and the
    // should-panic exclusion then removes it.
    CatalogueEntry ignored_panics = test_entry("e_ignored_panics");
    ignored_panics.descriptor.ignore = true;
    ignored_panics.descriptor.should_panic = ShouldPanic::Yes;
    list.push_back(ignored_panics);
    return list;
  }();
  return entries;
}

// Matching is case-sensitive and looks for one contiguous substring: "gd" does not match
// "golden_deliver" although both letters occur in it. The pattern is searched in the name and not
// the reverse, so a pattern longer than the name fails. An empty pattern matches any name as a
// substring, but with `exact` only an empty name.
TEST(NameMatches, Rules) {
  struct Case {
    std::string_view name, pattern;
    bool exact, expected;
  };
  const Case kCases[] = {
      {"golden_deliver", "deliver", false, true},
      {"golden_deliver", "deliver", true, false},
      {"golden_deliver", "golden_deliver", true, true},
      {"golden_deliver", "GOLDEN", false, false},
      {"golden_deliver", "", false, true},
      {"golden_deliver", "", true, false},
      {"", "", true, true},
      {"golden_deliver", "golden_deliver_no_target", false, false},
      {"golden_deliver", "gd", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " / " + std::string(c.pattern));
    EXPECT_EQ(detail::name_matches(c.name, c.pattern, c.exact), c.expected);
  }
}

// The rows run filters, skips, exactness and the ignored mode over names without marks. Two
// filters widen the selection and a skip narrows it. A name hit by two equal filters is listed
// once, because the loop goes over entries and not over patterns. Ignored-only mode selects
// nothing here, since none of the nine is ignored.
TEST(SelectEntries, NineCatalogueNames) {
  struct Case {
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    bool exact;
    IgnoredMode ignored_mode;
    // Names in catalogue order; the comparison is by order as well as by content.
    std::vector<std::string> expected;
  };
  const std::vector<std::string>& all = kCatalogueNames;
  const Case kCases[] = {
      {{}, {}, false, IgnoredMode::Default, all},
      {{"deliver"},
       {},
       false,
       IgnoredMode::Default,
       {"golden_deliver", "golden_deliver_no_target"}},
      {{"deliver"}, {}, true, IgnoredMode::Default, {}},
      {{"golden_deliver"}, {}, true, IgnoredMode::Default, {"golden_deliver"}},
      {{},
       {"deliver"},
       false,
       IgnoredMode::Default,
       {"golden_cleanup_session_empty", "golden_list_empty",
        "golden_session_resume_empty", "golden_setup", "golden_stop_all",
        "golden_stop_nonexistent", "golden_unknown_cmd"}},
      {{}, {"deliver"}, true, IgnoredMode::Default, all},
      {{"deliver"},
       {"no_target"},
       false,
       IgnoredMode::Default,
       {"golden_deliver"}},
      // Union of filters, in catalogue order rather than filter order.
      {{"stop", "deliver"},
       {},
       false,
       IgnoredMode::Default,
       {"golden_deliver", "golden_deliver_no_target", "golden_stop_all",
        "golden_stop_nonexistent"}},
      {{"setup", "setup"}, {}, false, IgnoredMode::Default, {"golden_setup"}},
      {{""}, {}, false, IgnoredMode::Default, all},
      {{"GOLDEN"}, {}, false, IgnoredMode::Default, {}},
      {{}, {""}, false, IgnoredMode::Default, {}},
      {{}, {""}, true, IgnoredMode::Default, all},
      {{"--list"}, {}, false, IgnoredMode::Default, {}},
      {{}, {}, false, IgnoredMode::Only, {}},
      {{}, {}, false, IgnoredMode::Include, all},
  };
  for (const Case& c : kCases) {
    // The filters, skips and exactness identify the failing row, except that the ignored mode is
    // not part of the text.
    SCOPED_TRACE(::testing::PrintToString(c.filters) + " skip " +
                 ::testing::PrintToString(c.skip) + (c.exact ? " exact" : ""));
    RunOptions options;
    options.filters = c.filters;
    options.skip = c.skip;
    options.exact = c.exact;
    options.ignored_mode = c.ignored_mode;
    std::vector<SelectedEntry> selected =
        detail::select_entries(nine(), options);
    EXPECT_EQ(names_of(selected), c.expected);
    // None of the nine is marked ignored, so the flag must stay false in every mode, and each
    // selected entry must have its body pointer set.
    for (const SelectedEntry& entry : selected) {
      EXPECT_FALSE(entry.descriptor().ignore);
      EXPECT_NE(entry.body, nullptr);
    }
  }
}

// Shows that the ignored mode does two things: it decides who is selected and whether a selected
// entry still counts as ignored. Default keeps ignored entries in the selection with their mark,
// Include selects the same five with the mark cleared, and Only drops the unmarked ones and clears
// the mark on the rest.
TEST(SelectEntries, IgnoredModesAndShouldPanicExclusion) {
  struct Case {
    IgnoredMode mode;
    bool exclude_should_panic;
    std::vector<std::string> expected;
    std::vector<bool> ignore;  // per selected copy
  };
  const Case kCases[] = {
      {IgnoredMode::Default,
       false,
       {"a_bench", "b_ignored", "c_plain", "d_panics", "e_ignored_panics"},
       {false, true, false, false, true}},
      {IgnoredMode::Include,
       false,
       {"a_bench", "b_ignored", "c_plain", "d_panics", "e_ignored_panics"},
       {false, false, false, false, false}},
      {IgnoredMode::Only,
       false,
       {"b_ignored", "e_ignored_panics"},
       {false, false}},
      {IgnoredMode::Default,
       true,
       {"a_bench", "b_ignored", "c_plain"},
       {false, true, false}},
      {IgnoredMode::Only, true, {"b_ignored"}, {false}},
  };
  for (const Case& c : kCases) {
    // Doubling the mode leaves room for the flag, so each pair of mode and exclusion gets its own
    // number.
    SCOPED_TRACE(static_cast<int>(c.mode) * 2 + c.exclude_should_panic);
    RunOptions options;
    options.ignored_mode = c.mode;
    options.exclude_should_panic = c.exclude_should_panic;
    std::vector<SelectedEntry> selected =
        detail::select_entries(marked(), options);
    EXPECT_EQ(names_of(selected), c.expected);
    // The flags are read through descriptor(), which returns the adjusted copy where there is one.
    std::vector<bool> ignore;
    ignore.reserve(selected.size());
    for (const SelectedEntry& entry : selected) {
      ignore.push_back(entry.descriptor().ignore);
    }
    EXPECT_EQ(ignore, c.ignore);
  }
  // The catalogue itself never changes.
  EXPECT_TRUE(marked()[1].descriptor.ignore);
}

// The filters are given in the opposite order to the catalogue, so a selection built filter by
// filter would fail here.
TEST(PrepareRun, WithoutShuffleKeepsCatalogueOrder) {
  RunOptions options;
  options.filters = {"stop", "deliver"};
  TestSelection selection;
  std::string error;
  ASSERT_TRUE(prepare_run(nine(), options, &selection, &error));
  EXPECT_EQ(
      names_of(selection.tests),
      (std::vector<std::string>{"golden_deliver", "golden_deliver_no_target",
                                "golden_stop_all", "golden_stop_nonexistent"}));
  // Four of the nine names match, which leaves five.
  EXPECT_EQ(selection.filtered_out, 5u);
  EXPECT_FALSE(selection.seed.has_value());
  EXPECT_TRUE(selection.benchmarks.empty());
  for (std::size_t i = 0; i < selection.tests.size(); ++i) {
    EXPECT_EQ(selection.tests[i].sequence, i);
  }
}

// An empty selection is a success and not an error; the run simply has no tests.
TEST(PrepareRun, NothingSelectedCountsAllAsFilteredOut) {
  RunOptions options;
  options.filters = {"GOLDEN"};
  TestSelection selection;
  std::string error;
  ASSERT_TRUE(prepare_run(nine(), options, &selection, &error));
  EXPECT_TRUE(selection.tests.empty());
  EXPECT_EQ(selection.filtered_out, 9u);
}

// Fixes the exact order that seed 1 gives for the nine names. A change in the shuffle would break
// this list, and with it the promise that a seed from an earlier run replays the same order.
TEST(PrepareRun, SeedShufflesAndKeepsSequenceNumbers) {
  RunOptions options;
  // `shuffle` stays unset, as a seed alone is enough to ask for shuffling.
  options.shuffle_seed = 1;
  TestSelection selection;
  std::string error;
  ASSERT_TRUE(prepare_run(
      nine(), options,
      []() -> std::chrono::system_clock::time_point {
        // Reaching this clock is itself the failure; the returned value does not matter.
        ADD_FAILURE() << "the wall clock is not needed with a seed";
        return {};
      },
      &selection, &error));
  EXPECT_EQ(selection.seed, 1u);
  EXPECT_EQ(names_of(selection.tests),
            (std::vector<std::string>{
                "golden_setup", "golden_session_resume_empty",
                "golden_stop_all", "golden_list_empty", "golden_deliver",
                "golden_cleanup_session_empty", "golden_unknown_cmd",
                "golden_stop_nonexistent", "golden_deliver_no_target"}));
  // With nothing filtered out, the sequence number is also the index into nine(), even after the
  // shuffle. The addresses agree because no entry needed a different `ignore` or alignment, so
  // none was given its own copy.
  for (const SelectedEntry& entry : selection.tests) {
    // The catalogue's own descriptor, not a copy of it.
    EXPECT_EQ(&nine()[entry.sequence].descriptor, &entry.descriptor());
  }
}

TEST(PrepareRun, ShuffleSeedFromWallClock) {
  // The clock's own duration may be coarser than a nanosecond, and the cast then drops the last
  // digits. That is why the expected seed is computed back from kNow and not written as the
  // literal.
  const auto kNow = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(1700000000123456789LL)));
  RunOptions options;
  options.shuffle = true;
  TestSelection selection;
  std::string error;
  ASSERT_TRUE(prepare_run(
      nine(), options, [&] { return kNow; }, &selection, &error));
  ASSERT_TRUE(selection.seed.has_value());
  EXPECT_EQ(*selection.seed,
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                    kNow.time_since_epoch())
                    .count()));

  // The printed seed reproduces the order.
  RunOptions again;
  // Only the seed is handed over, without `shuffle` and without a clock, as someone repeating a
  // run would do.
  again.shuffle_seed = selection.seed;
  TestSelection replay;
  ASSERT_TRUE(prepare_run(nine(), again, &replay, &error));
  EXPECT_EQ(names_of(replay.tests), names_of(selection.tests));
}

TEST(PrepareRun, ShardsSplitTheSelectionBeforeShuffling) {
  // Filters first, then the split by position in catalogue order, then the
  // shuffle: three shards, shuffled or not, hold every selected test once.
  for (const std::optional<std::uint64_t> seed :
       {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(1)}) {
    SCOPED_TRACE(seed ? "shuffled" : "in catalogue order");
    // Collects the names from all three shards, so that a test lost or held twice shows up in the
    // comparison at the end.
    std::vector<std::string> all;
    for (std::size_t index = 0; index < 3; ++index) {
      RunOptions options;
      // Leaves eight names for three shards. Shard 0 takes positions 0, 3 and 6 of those eight,
      // and position 6 is golden_stop_nonexistent only because the skip came first.
      options.skip = {"stop_all"};
      options.shuffle_seed = seed;
      options.shard = Shard{index, 3};
      TestSelection selection;
      std::string error;
      ASSERT_TRUE(prepare_run(nine(), options, &selection, &error));
      // Skipped names and names in other shards are counted together: shard 0 holds three tests
      // and reports six.
      EXPECT_EQ(selection.filtered_out, 9u - selection.tests.size());
      for (std::size_t i = 0; i < selection.tests.size(); ++i) {
        // Numbers start again at 0 inside each shard, but they agree with the index only while
        // nothing is shuffled.
        if (!seed) {
          EXPECT_EQ(selection.tests[i].sequence, i);
        }
        all.push_back(selection.tests[i].descriptor().name);
      }
      if (index == 0 && !seed) {
        EXPECT_EQ(names_of(selection.tests),
                  (std::vector<std::string>{"golden_cleanup_session_empty",
                                            "golden_list_empty",
                                            "golden_stop_nonexistent"}));
      }
    }
    // The shards interleave the catalogue, so both sides are sorted first. Sorting keeps
    // duplicates, and a test held by two shards would still fail the comparison.
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected(kCatalogueNames.begin(),
                                      kCatalogueNames.end());
    std::erase(expected, "golden_stop_all");
    EXPECT_EQ(all, expected);
  }
}

// The smallest possible split has to give the same result as no split.
TEST(PrepareRun, ShardOfOneRunsEverything) {
  RunOptions sharded;
  sharded.shard = Shard{0, 1};
  TestSelection selection;
  std::string error;
  ASSERT_TRUE(prepare_run(nine(), sharded, &selection, &error));
  EXPECT_EQ(selection.tests.size(), 9u);
  EXPECT_EQ(selection.filtered_out, 0u);
}

// A benchmark takes up a position in the split like any other entry. Here a_bench is at position 0
// and so belongs to shard 0, which leaves shard 1 without benchmarks; two of five entries remain
// and three count as filtered out.
TEST(PrepareRun, ShardsSplitBenchmarksToo) {
  RunOptions options;
  options.benchmarks_enabled = true;
  options.shard = Shard{1, 2};
  TestSelection selection;
  std::string error;
  ASSERT_TRUE(prepare_run(marked(), options, &selection, &error));
  // Positions 1 and 3 of a_bench, b_ignored, c_plain, d_panics, ...
  EXPECT_EQ(names_of(selection.tests),
            (std::vector<std::string>{"b_ignored", "d_panics"}));
  EXPECT_TRUE(selection.benchmarks.empty());
  EXPECT_EQ(selection.filtered_out, 3u);
}

// One second before the epoch is enough to be refused. Only "1970" is looked for in the message,
// so its wording can change without breaking this test.
TEST(PrepareRun, ClockBefore1970IsAnError) {
  RunOptions options;
  options.shuffle = true;
  TestSelection selection;
  std::string error;
  EXPECT_FALSE(prepare_run(
      nine(), options,
      [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(-1));
      },
      &selection, &error));
  EXPECT_NE(error.find("1970"), std::string::npos) << error;
}

TEST(PrepareRun, BenchmarksConvertedOrSplit) {
  TestSelection selection;
  std::string error;

  // Without --bench a benchmark becomes a test and is shuffled with them.
  RunOptions tests_only;
  // Include clears the ignored marks but selects the same five entries. No seed is set, so a_bench
  // stays at index 0, where the checks below look for it.
  tests_only.ignored_mode = IgnoredMode::Include;
  ASSERT_TRUE(prepare_run(marked(), tests_only, &selection, &error));
  EXPECT_TRUE(selection.benchmarks.empty());
  ASSERT_EQ(selection.tests.size(), 5u);
  EXPECT_EQ(selection.tests[0].descriptor().name, "a_bench");
  EXPECT_FALSE(selection.tests[0].is_benchmark);
  // The entry's flag and the body's own kind now differ on purpose: the run treats it as a test,
  // but the body is still the bench function.
  EXPECT_TRUE(selection.tests[0].body->is_benchmark());
  EXPECT_EQ(selection.tests[0].descriptor().name_alignment,
            NameAlignment::None);

  // With --bench it stays a benchmark, padded, after the tests, unshuffled;
  // sequence numbers follow selection order across both parts.
  RunOptions with_bench;
  with_bench.benchmarks_enabled = true;
  with_bench.shuffle_seed = 3;
  // The same `selection` is passed again, so this also shows that a run replaces the previous
  // content instead of adding to it.
  ASSERT_TRUE(prepare_run(marked(), with_bench, &selection, &error));
  ASSERT_EQ(selection.benchmarks.size(), 1u);
  EXPECT_EQ(selection.benchmarks[0].descriptor().name, "a_bench");
  EXPECT_TRUE(selection.benchmarks[0].is_benchmark);
  EXPECT_EQ(selection.benchmarks[0].descriptor().name_alignment,
            NameAlignment::PadRight);
  // Numbering happens before benchmarks are set apart, so a_bench keeps 0 as the first catalogue
  // entry and the tests start at 1.
  EXPECT_EQ(selection.benchmarks[0].sequence, 0u);
  std::vector<std::size_t> sequences;
  for (const SelectedEntry& entry : selection.tests) {
    EXPECT_EQ(entry.descriptor().name_alignment, NameAlignment::None);
    sequences.push_back(entry.sequence);
  }
  // The order that seed 3 gives is not the point here, so the numbers are sorted and only checked
  // to be 1 to 4 without gaps or repeats.
  std::sort(sequences.begin(), sequences.end());
  EXPECT_EQ(sequences, (std::vector<std::size_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace runner
