// The facilities of runner/api/test.h seen from outside an executable that
// uses them: names with suites and table rows, fixtures, run-time skips in
// every report format and under ctest, non-fatal checks, exceptions and
// helper threads.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/temp_dir.h"
#include "tests/e2e/e2e_support.h"

namespace {

using e2e::ProgramRun;
using e2e::reported;
using e2e::run_clean;
using e2e::scrub;

// The captured block of `test` in a pretty report's failure section.
std::string block_of(const std::string& out, const std::string& test) {
  // The title ends in a line break, so the block starts with the first captured byte and callers
  // can compare its beginning exactly.
  const std::string title = "---- " + test + " stdout ----\n";
  const std::size_t start = out.find(title);
  if (start == std::string::npos) return "";
  const std::size_t body = start + title.size();
  // A later test's header ends the block. The last block has none after it and runs to the closing
  // list of failed names. Searching from `body` passes over the "failures:" heading that stands
  // before the blocks.
  std::size_t end = out.find("\n---- ", body);
  if (end == std::string::npos) end = out.find("\n\nfailures:\n", body);
  // If neither end mark is found, the count is still huge and `substr` cuts it to the rest of the
  // output. Scrubbing turns thread ids into "{id}", the form the expected texts below use.
  return scrub(out.substr(body, end - body));
}

// The line (from 1) of the fixture's source that holds `needle`; 0 if none.
std::size_t line_of(std::string_view needle) {
  std::ifstream source(FRAMEWORK_FIXTURE_SOURCE);
  // Counted up before the line is tested, so the first line is 1. That leaves 0 free to mean no
  // match, which is also the result when the source cannot be opened.
  std::size_t number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    if (line.find(needle) != std::string::npos) return number;
  }
  return 0;
}

// In the order the listing prints: sorted by the whole path, so table rows stand alphabetically
// (five, four, one, three) and not by value. A test added to the fixture needs an entry here and a
// new total in the listing test.
const std::vector<std::string> kAllTests = {
    "escapes_an_exception",
    "fails_in_a_helper_thread",
    "fails_in_a_plain_thread",
    "fixture_fails",
    "fixture_passes",
    "fixture_throws",
    "lexer::rejects_empty",
    "must_fail_sees_exceptions",
    "needs_a_network",
    "parser::doubles/five",
    "parser::doubles/four",
    "parser::doubles/one",
    "parser::doubles/three",
    "parser::loop_reports_every_row",
    "parser::rejects_empty",
    "shares_the_expensive_one_a",
    "shares_the_expensive_one_b",
};

TEST(Names, SuitesAndTableRowsAreListedAsTestsOfTheirOwn) {
  const ProgramRun run = run_clean(FRAMEWORK_FIXTURE_FAILING, {"--list"});
  std::string expected;
  for (const std::string& name : kAllTests)
    expected += name + ": test\n";
  expected += "\n17 tests, 0 benchmarks\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 0);
}

TEST(Names, FiltersAndExactWorkOnTheWholePath) {
  // `ran` holds whole paths, also where the filter is only a part of one. An empty `ran` means the
  // filter selects nothing: with --exact a short name without its suite matches no test.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      // Two suites hold a test of the same short name.
      {{"--exact", "parser::rejects_empty"}, {"parser::rejects_empty"}},
      {{"--exact", "rejects_empty"}, {}},
      {{"rejects_empty"}, {"lexer::rejects_empty", "parser::rejects_empty"}},
      {{"parser::doubles/"},
       {"parser::doubles/five", "parser::doubles/four", "parser::doubles/one",
        "parser::doubles/three"}},
      {{"--exact", "parser::doubles/four"}, {"parser::doubles/four"}},
      {{"lexer::", "--skip", "parser"}, {"lexer::rejects_empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramRun run = run_clean(FRAMEWORK_FIXTURE_FAILING, c.args);
    // Only the selection is compared, not the exit status, because some of the selected rows fail
    // by design, parser::doubles/three among them.
    EXPECT_EQ(reported(run.out), c.ran) << run.out;
  }
}

TEST(Tables, EachRowFailsOnItsOwnWithItsValues) {
  const ProgramRun run =
      run_clean(FRAMEWORK_FIXTURE_FAILING, {"--test-threads=1", "doubles"});
  EXPECT_EQ(run.status, 101);
  EXPECT_NE(run.out.find("test parser::doubles/four ... ok\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("test parser::doubles/three ... FAILED\n"),
            std::string::npos);
  EXPECT_NE(block_of(run.out, "parser::doubles/three")
                .find("assertion `left == right` failed\n  left: 0\n right: "
                      "6\n"),
            std::string::npos)
      << run.out;
  // All four rows are accounted for, so a failing row neither stops the rows after it nor merges
  // with them into one result.
  EXPECT_NE(run.out.find("2 passed; 2 failed;"), std::string::npos);
}

TEST(Tables, ThreeShardsRunEveryRowOnce) {
  // Names are gathered with their repeats kept. A row run by two shards would appear twice and a
  // row run by none would be absent, and either breaks the comparison at the end.
  std::vector<std::string> union_of_shards;
  for (const char* index : {"0", "1", "2"}) {
    SCOPED_TRACE(index);
    const ProgramRun shard =
        run_clean(FRAMEWORK_FIXTURE_FAILING, {"doubles"},
                  {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", index}});
    const std::vector<std::string> names = reported(shard.out);
    // Four rows over three shards leave no shard idle: one gets two rows and the others one each.
    EXPECT_FALSE(names.empty()) << shard.out;
    union_of_shards.insert(union_of_shards.end(), names.begin(), names.end());
  }
  // The shards are joined in index order, which need not be name order, so the union is sorted
  // before it is compared with the sorted list.
  std::sort(union_of_shards.begin(), union_of_shards.end());
  EXPECT_EQ(union_of_shards,
            (std::vector<std::string>{
                "parser::doubles/five", "parser::doubles/four",
                "parser::doubles/one", "parser::doubles/three"}));
}

TEST(NonFatal, ALoopReportsEveryBadRowAndRunsToItsEnd) {
  const ProgramRun run = run_clean(
      FRAMEWORK_FIXTURE_FAILING, {"--exact", "parser::loop_reports_every_row"});
  EXPECT_EQ(run.status, 101);
  const std::string block = block_of(run.out, "parser::loop_reports_every_row");
  const std::size_t three = block.find(
      "assertion `left == right` failed: three\n  left: 0\n right: "
      "6\n");
  const std::size_t five = block.find(
      "assertion `left == right` failed: five\n  left: 0\n right: "
      "10\n");
  const std::size_t end = block.find("reached the end\n");
  // These must be fatal. `npos` is the largest value of its type, so a missing text would
  // otherwise satisfy the "less than" checks below.
  ASSERT_NE(three, std::string::npos) << block;
  ASSERT_NE(five, std::string::npos) << block;
  ASSERT_NE(end, std::string::npos) << block;
  EXPECT_LT(three, five);
  EXPECT_LT(five, end);
  // Each in the same report form as a fatal check's.
  std::size_t reports = 0;
  // Each search starts one past the last match, so the loop ends after the final report. Exactly
  // two are expected: rows that pass add none, and neither does the end of the test.
  for (std::size_t at = block.find("({id}) panicked at ");
       at != std::string::npos;
       at = block.find("({id}) panicked at ", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u) << block;
}

TEST(Fixtures, BuiltBeforeTheBodyAndDestroyedAfterItWhateverItsEnd) {
  const ProgramRun run =
      run_clean(FRAMEWORK_FIXTURE_FAILING,
                {"--test-threads=1", "--show-output", "fixture_"});
  EXPECT_EQ(run.status, 101);
  // `order` is the beginning of the block. A failed check is reported where it happens, before the
  // fixture is destroyed, while an escaping exception is reported only after unwinding has run the
  // tear-down.
  struct Case {
    const char* test;
    const char* order;
  };
  const Case cases[] = {
      {"fixture_passes", "set-up\nbody\ntear-down\n"},
      {"fixture_fails",
       "set-up\nbody\n\nthread 'fixture_fails' ({id}) panicked at "},
      {"fixture_throws",
       "set-up\nbody\ntear-down\n\nthread 'fixture_throws' ({id}) panicked "
       "at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    const std::string block = block_of(run.out, c.test);
    // `rfind` with position 0 can match only at the very start, so this is a prefix test and
    // output before "set-up" fails it.
    EXPECT_EQ(block.rfind(c.order, 0), 0u) << block;
  }
  // A failed check ends the body; the fixture is still destroyed after it.
  const std::string failed = block_of(run.out, "fixture_fails");
  EXPECT_EQ(failed.find("not reached"), std::string::npos);
  // The last line of the check's report. The search for "tear-down" starts from here, so a
  // tear-down printed before the report would not count.
  const std::size_t report = failed.find(" right: 5\n");
  ASSERT_NE(report, std::string::npos) << failed;
  EXPECT_NE(failed.find("tear-down\n", report), std::string::npos) << failed;
  EXPECT_NE(block_of(run.out, "fixture_throws")
                .find("uncaught exception of type `std::runtime_error`: "
                      "broken journal\n"),
            std::string::npos);
}

TEST(Fixtures, ASharedOneIsBuiltOnceForTestsInParallel) {
  // The filter is a common prefix of both tests, and two threads let them overlap. Whether the
  // fixture was built once is judged inside those tests; this run sees only that both passed.
  const ProgramRun run = run_clean(
      FRAMEWORK_FIXTURE_FAILING, {"--test-threads=2", "shares_the_expensive"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("2 passed; 0 failed;"), std::string::npos);
}

TEST(Exceptions, AnEscapingOneIsReportedWithItsTypeAndMessage) {
  const ProgramRun run =
      run_clean(FRAMEWORK_FIXTURE_FAILING, {"--exact", "escapes_an_exception"});
  EXPECT_EQ(run.status, 101);
  const std::string block = block_of(run.out, "escapes_an_exception");
  // At the test's declaration, its name's column: the throw's position is
  // not known.
  const std::string at =
      "framework_fixture.cc:" +
      std::to_string(line_of("GOLDEN_TEST(escapes_an_exception)")) + ":13:\n";
  EXPECT_NE(block.find("\nthread 'escapes_an_exception' ({id}) panicked at "),
            std::string::npos)
      << block;
  // Column 13 is where the name starts after the 12 characters of "GOLDEN_TEST(". The line number
  // is looked up in the source, so edits to the fixture do not break this check.
  EXPECT_NE(block.find(at), std::string::npos) << at << block;
  EXPECT_NE(block.find(":\nuncaught exception of type `std::out_of_range`: "
                       "index 7 of 3\n"),
            std::string::npos)
      << block;
}

TEST(Exceptions, AMustFailTestMatchesTheExceptionsType) {
  const ProgramRun run = run_clean(FRAMEWORK_FIXTURE_FAILING,
                                   {"--exact", "must_fail_sees_exceptions"});
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST(Threads, AFailureInAHelperThreadFailsItsTestUnderItsName) {
  const ProgramRun run = run_clean(FRAMEWORK_FIXTURE_FAILING,
                                   {"--exact", "fails_in_a_helper_thread"});
  EXPECT_EQ(run.status, 101);
  const std::string block = block_of(run.out, "fails_in_a_helper_thread");
  // The worker's own output opens the block, so what a helper thread prints is captured with its
  // test. The report then carries the test's name, not "<unnamed>".
  EXPECT_EQ(block.rfind("from the worker\n\nthread 'fails_in_a_helper_thread' "
                        "({id}) panicked at ",
                        0),
            0u)
      << block;
  EXPECT_NE(block.find("assertion `left == right` failed: computed in a "
                       "worker\n  left: 2\n right: 3\n"),
            std::string::npos)
      << block;
}

TEST(Threads, AFailureInAPlainThreadEndsTheRunWithAReportNamingIt) {
  const ProgramRun run = run_clean(FRAMEWORK_FIXTURE_FAILING,
                                   {"--exact", "fails_in_a_plain_thread"});
  // Ended by the fatal-failure hook, not with the runner's own statuses.
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.status, 101);
  // The report is looked for on standard error, not in a captured block, so `block_of` does not
  // scrub it and the thread id has to be replaced here.
  const std::string err = scrub(run.err);
  EXPECT_NE(err.find("\nthread '<unnamed>' ({id}) panicked at "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("assertion `left == right` failed: computed in a plain "
                     "thread\n  left: 2\n right: 3\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("the process was terminated by an uncaught exception of "
                     "type `runner::TestFailure`"),
            std::string::npos)
      << err;
}

// The run-time skip in each report format: the ignored outcome with the
// reason wherever the format shows one.
TEST(Skip, IsReportedAsIgnoredWithItsReasonInEveryFormat) {
  // Set for every row, though only the rows with -Zunstable-options depend on it.
  const e2e::Env unlocked = {{"GOLDEN_ALLOW_UNSTABLE", "1"}};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{},
       {"test needs_a_network ... ignored, no network here\n",
        "test result: ok. 0 passed; 0 failed; 1 ignored;"}},
      {{"-q"},
       {"\ni\n", "\ntest: needs_a_network, ignore_message: no network here\n"}},
      {{"-Zunstable-options", "--format=json"},
       {"{ \"type\": \"test\", \"name\": \"needs_a_network\", \"event\": "
        "\"ignored\", \"message\": \"no network here\" }\n",
        "\"ignored\": 1,"}},
      {{"-Zunstable-options", "--format=junit"},
       {"failures=\"0\" tests=\"1\" skipped=\"1\""}},
  };
  for (const Case& c : cases) {
    // The pretty row has no arguments of its own, and `back()` on an empty vector is undefined, so
    // it gets a fixed label.
    SCOPED_TRACE(c.args.empty() ? "pretty" : c.args.back());
    std::vector<std::string> args = {"--exact", "needs_a_network"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = run_clean(FRAMEWORK_FIXTURE, args, unlocked);
    // A skipped test does not fail the run, whichever format reports it.
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const std::string& line : c.lines) {
      EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
  }
}

TEST(Skip, TheRunLogShowsTheReason) {
  std::filesystem::path dir;
  platform::OsError error;
  // Fatal, because the log path and the removal at the end both depend on `dir`.
  ASSERT_TRUE(platform::create_unique_dir(platform::system_temp_dir(),
                                          "framework_skip_", &dir, &error));
  const std::filesystem::path log = dir / "run.log";
  const ProgramRun run =
      run_clean(FRAMEWORK_FIXTURE,
                {"--exact", "needs_a_network", "--logfile", log.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  // Closed before the directory is removed, since Windows does not delete a file that is still
  // open.
  in.close();
  // The whole log is compared, so an extra line would fail too. The check is non-fatal so that the
  // directory is removed even when the text differs.
  EXPECT_EQ(text, "ignored: no network here needs_a_network\n");
  platform::remove_tree(dir);
}

}  // namespace
