#include "runner/entry/listing.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"

namespace runner {
namespace {

// Records every listing event; fails the nth discovered entry on request.
class RecordingFormatter final : public ReportFormatter {
 public:
  std::vector<std::string> events;
  int fail_at_discovery = -1;

  IoStatus on_discovery_start() override {
    events.push_back("start");
    return {};
  }
  IoStatus on_test_discovered(const TestDescriptor& descriptor,
                              std::string_view kind_word) override {
    if (fail_at_discovery-- == 0) {
      return IoError{IoErrorKind::BrokenPipe, 32, "Broken pipe"};
    }
    events.push_back(descriptor.name + ": " + std::string(kind_word) +
                     (descriptor.ignore ? " (ignored)" : ""));
    return {};
  }
  IoStatus on_discovery_finish(const ListingCounts& counts) override {
    events.push_back("finish " + std::to_string(counts.tests) + "/" +
                     std::to_string(counts.benchmarks) + "/" +
                     std::to_string(counts.ignored));
    return {};
  }
  IoStatus on_run_start(std::size_t, std::optional<std::uint64_t>) override {
    return unexpected();
  }
  IoStatus on_test_start(const TestDescriptor&) override {
    return unexpected();
  }
  IoStatus on_test_timeout(const TestDescriptor&) override {
    return unexpected();
  }
  IoStatus on_test_result(const TestDescriptor&, const TestOutcome&,
                          const std::optional<Duration>&, const CapturedBytes&,
                          const RunSummary&) override {
    return unexpected();
  }
  IoStatus on_run_finish(const RunSummary&, bool*) override {
    return unexpected();
  }

 private:
  IoStatus unexpected() {
    ADD_FAILURE() << "listing must not report a run";
    return {};
  }
};

CatalogueEntry entry(std::string name, bool ignore = false,
                     bool bench = false) {
  CatalogueEntry e;
  e.descriptor.name = std::move(name);
  e.descriptor.ignore = ignore;
  if (bench) {
    e.body.bench = [](BenchContext&) {};
  } else {
    e.body.test = [] { return TestResult(); };
  }
  return e;
}

const std::vector<CatalogueEntry> kCatalogue = {
    entry("a_bench", false, true),
    entry("b_ignored", true),
    entry("c_plain"),
    entry("d_plain"),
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
  const std::vector<std::string> all = {
      "start",         "a_bench: benchmark", "b_ignored: test (ignored)",
      "c_plain: test", "d_plain: test",      "finish 3/1/1"};
  const Case kCases[] = {
      {plain, all},
      {only_ignored, {"start", "b_ignored: test", "finish 1/0/0"}},
      {filtered,
       {"start", "a_bench: benchmark", "c_plain: test", "d_plain: test",
        "finish 2/1/0"}},
      {run_settings, all},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.events));
    RecordingFormatter formatter;
    EXPECT_FALSE(list_entries(kCatalogue, c.options, formatter).has_value());
    EXPECT_EQ(formatter.events, c.events);
  }
}

TEST(ListEntries, WritesOneLogLinePerListedEntry) {
  ScopedTempDir dir;
  const std::filesystem::path log = dir.path() / "list.log";
  write_file(log, "left from an earlier run\n");
  RunOptions options;
  options.logfile = log.string();
  options.filters = {"a_", "c_"};
  RecordingFormatter formatter;
  EXPECT_FALSE(list_entries(kCatalogue, options, formatter).has_value());
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest c_plain\n");
}

TEST(ListEntries, LogThatCannotBeCreatedStopsBeforeAnythingIsListed) {
  ScopedTempDir dir;
  RunOptions options;
  options.logfile = (dir.path() / "missing" / "list.log").string();
  RecordingFormatter formatter;
  IoStatus status = list_entries(kCatalogue, options, formatter);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, IoErrorKind::NotFound);
  EXPECT_TRUE(formatter.events.empty());
}

TEST(ListEntries, FirstFormatterErrorEndsListing) {
  ScopedTempDir dir;
  const std::filesystem::path log = dir.path() / "list.log";
  RunOptions options;
  options.logfile = log.string();
  RecordingFormatter formatter;
  formatter.fail_at_discovery = 2;
  IoStatus status = list_entries(kCatalogue, options, formatter);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->kind, IoErrorKind::BrokenPipe);
  EXPECT_EQ(formatter.events,
            (std::vector<std::string>{"start", "a_bench: benchmark",
                                      "b_ignored: test (ignored)"}));
  // Lines written before the error stay written.
  EXPECT_EQ(read_file(log), "benchmark a_bench\ntest b_ignored\n");
}

}  // namespace
}  // namespace runner
