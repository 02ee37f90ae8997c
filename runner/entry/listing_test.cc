/*
 * Checks list_entries from the outside: which entries reach the formatter and in what order, what
 * the run log holds, and what comes back when a write fails. The earlier tests pass a
 * RecordingFormatter, whose events land in a FormatterRecord, so they compare calls and not text.
 * The later ones use the real pretty formatter over a HeldOutput and compare the bytes and the
 * cuts between writes that arrive at a RecordingOutput.
 */
#include "runner/entry/listing.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "runner/entry/formatter_factory.h"
#include "runner/testing/catalogue_entries.h"
#include "runner/testing/fake_outputs.h"
#include "runner/testing/recording_formatter.h"

namespace runner {
namespace {

using support::bench_entry;
using support::FormatterRecord;
using support::ignored_entry;
using support::RecordingFormatter;
using support::test_entry;

// One benchmark, one ignored test and two plain tests, enough to make the three counts of a full
// listing differ in meaning: 3 tests (the ignored one included), 1 benchmark, 1 ignored.
const std::vector<CatalogueEntry> kCatalogue = {
    bench_entry("a_bench"),
    ignored_entry("tests/golden_vesk.cc", "b_ignored", 10, std::nullopt),
    test_entry("c_plain"),
    test_entry("d_plain"),
};

using platform::support::read_file;
using platform::support::ScopedTempDir;
using platform::support::write_file;

TEST(ListEntries, ReportsSelectionInCatalogueOrderWithCounts) {
  struct Case {
    RunOptions options;
    std::vector<std::string> events;
  };
  RunOptions plain;
  RunOptions only_ignored;
  // With only ignored tests selected, the entry is listed as a plain "test" without the
  // "(ignored)" mark, and the ignored count is 0.
  only_ignored.ignored_mode = IgnoredMode::Only;
  RunOptions filtered;
  // An entry is selected when either filter matches part of its name. "plain" comes first here,
  // yet a_bench is still listed first: the catalogue sets the order, not the filters.
  filtered.filters = {"plain", "bench"};
  // Neither --bench, --test nor a seed changes a listing.
  RunOptions run_settings;
  run_settings.benchmarks_enabled = true;
  run_settings.tests_enabled = false;
  run_settings.shuffle_seed = 1;
  const std::vector<std::string> all = {"list_start",
                                        "listed a_bench: benchmark",
                                        "listed b_ignored: test (ignored)",
                                        "listed c_plain: test",
                                        "listed d_plain: test",
                                        "list_finish 3/1/1"};
  const Case kCases[] = {
      {plain, all},
      {only_ignored,
       {"list_start", "listed b_ignored: test", "list_finish 1/0/0"}},
      {filtered,
       {"list_start", "listed a_bench: benchmark", "listed c_plain: test",
        "listed d_plain: test", "list_finish 2/1/0"}},
      {run_settings, all},
  };
  for (const Case& c : kCases) {
    // The rows have no names, so a failure is identified by the events its row expects.
    SCOPED_TRACE(::testing::PrintToString(c.events));
    FormatterRecord record;
    RecordingFormatter formatter(record);
    support::RecordingOutput target;
    HeldOutput out(target);
    EXPECT_TRUE(list_entries(kCatalogue, c.options, formatter, out).ok());
    EXPECT_EQ(record.events, c.events);
  }
}

TEST(ListEntries, WritesOneLogLinePerListedEntry) {
  ScopedTempDir dir;
  const std::filesystem::path log = dir.path() / "list.log";
  // Old content must be gone afterwards: the final comparison is with the whole file, so a log
  // opened for appending would fail it.
  write_file(log, "left from an earlier run\n");
  RunOptions options;
  options.logfile = log.string();
  options.filters = {"a_", "c_"};
  FormatterRecord record;
  RecordingFormatter formatter(record);
  support::RecordingOutput target;
  HeldOutput out(target);
  EXPECT_TRUE(list_entries(kCatalogue, options, formatter, out).ok());
  EXPECT_EQ(record.events, (std::vector<std::string>{
                               "list_start", "listed a_bench: benchmark",
                               "listed c_plain: test", "list_finish 1/1/0"}));
  // Log lines put the kind before the name, the reverse of the listing, and entries that the
  // filters leave out are not logged.
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest c_plain\n");
}

TEST(ListEntries, LogThatCannotBeCreatedStopsBeforeAnythingIsListed) {
  ScopedTempDir dir;
  RunOptions options;
  // The parent directory does not exist and is not created for the log, which gives NotFound.
  options.logfile = (dir.path() / "missing" / "list.log").string();
  FormatterRecord record;
  RecordingFormatter formatter(record);
  support::RecordingOutput target;
  HeldOutput out(target);
  IoStatus status = list_entries(kCatalogue, options, formatter, out);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::NotFound);
  // Not even list_start is recorded, which pins the order: the log is opened before the
  // formatter's first call.
  EXPECT_TRUE(record.events.empty());
}

TEST(ListEntries, FirstFormatterErrorEndsListing) {
  ScopedTempDir dir;
  const std::filesystem::path log = dir.path() / "list.log";
  RunOptions options;
  options.logfile = log.string();
  FormatterRecord record;
  RecordingFormatter formatter(record);
  int listed = 0;
  record.on_listed = [&listed](const TestDescriptor&) -> IoStatus {
    // The counter is compared before it is raised, so calls 0 and 1 succeed and the third, for
    // c_plain, fails.
    if (listed++ == 2)
      return IoError{IoErrorKind::BrokenPipe, 32, "Broken pipe"};
    return {};
  };
  support::RecordingOutput target;
  HeldOutput out(target);
  IoStatus status = list_entries(kCatalogue, options, formatter, out);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
  // The refused c_plain leaves no event, d_plain is not tried, and list_finish is not called after
  // an error.
  EXPECT_EQ(record.events,
            (std::vector<std::string>{"list_start", "listed a_bench: benchmark",
                                      "listed b_ignored: test (ignored)"}));
  // Lines written before the error stay written.
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest b_ignored\n");
}

std::vector<CatalogueEntry> numbered_entries(int count) {
  std::vector<CatalogueEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  // Starting at 100000 keeps each name at 12 characters for the counts used here, so each listed
  // line is 19 bytes with ": test" and the newline.
  for (int i = 0; i < count; ++i)
    entries.push_back(test_entry("entry_" + std::to_string(100000 + i)));
  return entries;
}

// The pretty listing, as `runner --list` makes it.
std::unique_ptr<ReportFormatter> pretty_listing(Output& out) {
  RunOptions options;
  options.color = ColorMode::Never;
  // The lookup finds no variable, so the environment the tests run in cannot change the listing's
  // form.
  return make_listing_formatter(
      options,
      [](std::string_view) -> std::optional<std::string> {
        return std::nullopt;
      },
      out);
}

// 20,000 lines: a few large writes of whole lines, the same bytes as line by
// line.
TEST(ListEntries, WritesLargeBatchesOfWholeLines) {
  const std::vector<CatalogueEntry> entries = numbered_entries(20000);
  std::string expected;
  for (const CatalogueEntry& e : entries)
    expected += e.descriptor.name + ": test\n";
  expected += "\n20000 tests, 0 benchmarks\n";
  support::RecordingOutput target;
  HeldOutput out(target);
  const std::unique_ptr<ReportFormatter> formatter = pretty_listing(out);
  EXPECT_TRUE(list_entries(entries, RunOptions(), *formatter, out).ok());
  // The 20,000 lines make 380,000 bytes. At most 8 writes means batches averaging over 47,000
  // bytes, and at least 2 means the listing is not held back whole until the end.
  EXPECT_GE(target.writes.size(), 2U);
  EXPECT_LE(target.writes.size(), 8U);
  for (const std::string& piece : target.writes)
    EXPECT_EQ(piece.back(), '\n');
  EXPECT_EQ(target.text(), expected);
}

// Where the listing cannot be written, the error comes back; with a run log,
// lines go out one by one and the log holds exactly those written.
TEST(ListEntries, WriteErrorKeepsTheLogInStepWithTheListing) {
  // fail_at counts the writes that succeed first. It equals lines_written in the logged rows
  // because each line then goes out in a write of its own.
  struct Case {
    const char* name;
    bool with_log;
    int fail_at;
    std::size_t lines_written;
  } const kCases[] = {
      {"closed from the start", false, 0, 0},
      {"closed from the start, with a log", true, 0, 0},
      {"closed after two lines, with a log", true, 2, 2},
  };
  const std::vector<CatalogueEntry> entries = numbered_entries(5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    const std::filesystem::path log = dir.path() / "list.log";
    RunOptions options;
    if (c.with_log) options.logfile = log.string();
    support::RecordingOutput target;
    target.fail_at = c.fail_at;
    HeldOutput out(target);
    const std::unique_ptr<ReportFormatter> formatter = pretty_listing(out);
    const IoStatus status = list_entries(entries, options, *formatter, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
    std::string written;
    std::string logged;
    // The listing and the log are built from the same entries, so a line logged before its write
    // succeeded would show up as one line too many.
    for (std::size_t i = 0; i < c.lines_written; ++i) {
      written += entries[i].descriptor.name + ": test\n";
      logged += "test " + entries[i].descriptor.name + "\n";
    }
    EXPECT_EQ(target.text(), written);
    if (c.with_log) {
      EXPECT_EQ(read_file(log), logged);
    }
  }
}

}  // namespace
}  // namespace runner
