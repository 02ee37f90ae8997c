#include "runner/entry/listing.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "runner/testing/catalogue_entries.h"
#include "runner/testing/recording_formatter.h"

namespace runner {
namespace {

using support::bench_entry;
using support::FormatterRecord;
using support::ignored_entry;
using support::RecordingFormatter;
using support::test_entry;

const std::vector<CatalogueEntry> kCatalogue = {
    bench_entry("a_bench"),
    ignored_entry("tests/golden_vesk.cc", "b_ignored", 10, std::nullopt),
    test_entry("c_plain"),
    test_entry("d_plain"),
};

using test_support::read_file;
using test_support::ScopedTempDir;
using test_support::write_file;

TEST(ListEntries, ReportsSelectionInCatalogueOrderWithCounts) {
  struct Case {
    RunOptions options;
    std::vector<std::string> events;
  };
  RunOptions plain;
  RunOptions only_ignored;
  only_ignored.ignored_mode = IgnoredMode::Only;
  RunOptions filtered;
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
    SCOPED_TRACE(::testing::PrintToString(c.events));
    FormatterRecord record;
    RecordingFormatter formatter(record);
    EXPECT_FALSE(list_entries(kCatalogue, c.options, formatter).has_value());
    EXPECT_EQ(record.events, c.events);
  }
}

TEST(ListEntries, WritesOneLogLinePerListedEntry) {
  ScopedTempDir dir;
  const std::filesystem::path log = dir.path() / "list.log";
  write_file(log, "left from an earlier run\n");
  RunOptions options;
  options.logfile = log.string();
  options.filters = {"a_", "c_"};
  FormatterRecord record;
  RecordingFormatter formatter(record);
  EXPECT_FALSE(list_entries(kCatalogue, options, formatter).has_value());
  EXPECT_EQ(record.events, (std::vector<std::string>{
                               "list_start", "listed a_bench: benchmark",
                               "listed c_plain: test", "list_finish 1/1/0"}));
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest c_plain\n");
}

TEST(ListEntries, LogThatCannotBeCreatedStopsBeforeAnythingIsListed) {
  ScopedTempDir dir;
  RunOptions options;
  options.logfile = (dir.path() / "missing" / "list.log").string();
  FormatterRecord record;
  RecordingFormatter formatter(record);
  IoStatus status = list_entries(kCatalogue, options, formatter);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, IoErrorKind::NotFound);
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
    if (listed++ == 2)
      return IoError{IoErrorKind::BrokenPipe, 32, "Broken pipe"};
    return {};
  };
  IoStatus status = list_entries(kCatalogue, options, formatter);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, IoErrorKind::BrokenPipe);
  EXPECT_EQ(record.events,
            (std::vector<std::string>{"list_start", "listed a_bench: benchmark",
                                      "listed b_ignored: test (ignored)"}));
  // Lines written before the error stay written.
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest b_ignored\n");
}

}  // namespace
}  // namespace runner
