// Which catalogue entries take part in an invocation, and in which order they
// start.
#ifndef RUNNER_SELECTION_H_
#define RUNNER_SELECTION_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/options.h"
#include "runner/test_types.h"

namespace runner {

// A catalogue entry taking part in a run. It refers to the catalogue's
// descriptor (which lives for the whole process) rather than copying it; only
// `ignore` and `name_alignment` may differ for a run, and only an entry whose
// differ holds an adjusted copy of its own.
struct SelectedEntry {
  const TestDescriptor& descriptor() const {
    return adjusted ? *adjusted : *catalogued;
  }
  // A fresh copy of descriptor() that this entry refers to from now on (other
  // entries copied from it keep theirs).
  TestDescriptor& adjust() {
    auto copy =
        std::make_shared<TestDescriptor>(adjusted     ? *adjusted
                                         : catalogued ? *catalogued
                                                      : TestDescriptor{});
    TestDescriptor& descriptor = *copy;
    adjusted = std::move(copy);
    return descriptor;
  }

  const TestDescriptor* catalogued = nullptr;  // points into the catalogue
  std::shared_ptr<const TestDescriptor> adjusted;
  const TestBody* body = nullptr;  // points into the catalogue
  std::size_t sequence = 0;        // position before shuffling
  // True while the entry is still a benchmark (benchmarks enabled).
  bool is_benchmark = false;
};

struct TestSelection {
  // Start order: the non-benchmark entries, possibly shuffled.
  std::vector<SelectedEntry> tests;
  // Benchmarks (only with --bench): run after the tests, one at a time.
  std::vector<SelectedEntry> benchmarks;
  std::size_t filtered_out = 0;
  std::optional<std::uint64_t> seed;
};

// Whether the filters, skips, ignored mode and should-panic exclusion of
// `options` let `entry` take part.
bool is_selected(const CatalogueEntry& entry, const RunOptions& options);

// Whether a selected test marked ignored runs (and is listed) as not ignored:
// under --ignored or --include-ignored.
bool runs_unignored(const TestDescriptor& descriptor,
                    const RunOptions& options);

// Selection plus the run's preparation. Returns false with a message when the
// wall clock is before 1970 while a time-derived seed is needed. A benchmark
// converted to a test (benchmarks disabled) keeps its benchmark body with
// is_benchmark false: the run calls that body once.
[[nodiscard]] bool prepare_run(TestCatalogue catalogue,
                               const RunOptions& options,
                               TestSelection* selection, std::string* error);

// The wall clock a time-derived seed is read from; a seam for tests.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// prepare_run reading `wall_clock` (only when a time-derived seed is needed).
[[nodiscard]] bool prepare_run(TestCatalogue catalogue,
                               const RunOptions& options,
                               const WallClock& wall_clock,
                               TestSelection* selection, std::string* error);

// Exported for tests only.
namespace detail {

// Whether `name` matches a filter `pattern`: equal with --exact, else
// containing it.
bool name_matches(std::string_view name, std::string_view pattern, bool exact);

// The selected entries in catalogue order (sequence numbers not yet set).
std::vector<SelectedEntry> select_entries(TestCatalogue catalogue,
                                          const RunOptions& options);

}  // namespace detail
}  // namespace runner

#endif  // RUNNER_SELECTION_H_
