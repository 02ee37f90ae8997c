/*
 * Turns the catalogue and the run options into the lists of tests and benchmarks to start. Entries
 * are filtered first, then benchmarks are kept or converted, then one shard is cut out, and only
 * then are sequence numbers given and the tests shuffled. That order matters: shards are cut by
 * position in the filtered catalogue order, so the seed has no influence on which shard holds a
 * test.
 */
#include "runner/selection.h"

#include <algorithm>
#include <utility>

#include "runner/sharding.h"
#include "runner/shuffle.h"

namespace runner {
namespace {

// False for an empty pattern list, which suits skips but not filters.
bool matches_any(std::string_view name,
                 const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) {
                       return detail::name_matches(name, pattern, exact);
                     });
}

}  // namespace

// An empty pattern is found in every name, so without `exact` an empty filter keeps everything and
// an empty skip removes everything.
bool detail::name_matches(std::string_view name, std::string_view pattern,
                          bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool is_selected(const CatalogueEntry& entry, const RunOptions& options) {
  const std::string& name = entry.descriptor.name;
  // No filters means no restriction, so the empty list must not reach matches_any.
  if (!options.filters.empty() &&
      !matches_any(name, options.filters, options.exact)) {
    return false;
  }
  // Checked after the filters, so a skip wins over a filter that matches the same name.
  if (matches_any(name, options.skip, options.exact)) return false;
  if (options.exclude_should_panic &&
      entry.descriptor.should_panic != ShouldPanic::No) {
    return false;
  }
  return options.ignored_mode != IgnoredMode::Only || entry.descriptor.ignore;
}

bool runs_unignored(const TestDescriptor& descriptor,
                    const RunOptions& options) {
  return options.ignored_mode != IgnoredMode::Default && descriptor.ignore;
}

std::vector<SelectedEntry> detail::select_entries(TestCatalogue catalogue,
                                                  const RunOptions& options) {
  std::vector<SelectedEntry> selected;
  selected.reserve(catalogue.size());
  for (const CatalogueEntry& entry : catalogue) {
    if (!is_selected(entry, options)) continue;
    SelectedEntry selection;
    // `entry` has to be a reference into the catalogue; the address of a loop copy would dangle.
    selection.catalogued = &entry.descriptor;
    selection.body = &entry.body;
    selection.is_benchmark = entry.body.is_benchmark();
    if (runs_unignored(entry.descriptor, options)) {
      selection.adjust().ignore = false;
    }
    selected.push_back(std::move(selection));
  }
  return selected;
}

bool prepare_run(TestCatalogue catalogue, const RunOptions& options,
                 TestSelection* selection, std::string* error) {
  return prepare_run(
      catalogue, options, [] { return std::chrono::system_clock::now(); },
      selection, error);
}

bool prepare_run(TestCatalogue catalogue, const RunOptions& options,
                 const WallClock& wall_clock, TestSelection* selection,
                 std::string* error) {
  std::vector<SelectedEntry> entries =
      detail::select_entries(catalogue, options);
  for (SelectedEntry& entry : entries) {
    if (!options.benchmarks_enabled) entry.is_benchmark = false;
    const NameAlignment alignment =
        entry.is_benchmark ? NameAlignment::PadRight : NameAlignment::None;
    // adjust() allocates a descriptor copy, so it is called only when the alignment really
    // changes.
    if (entry.descriptor().name_alignment != alignment) {
      entry.adjust().name_alignment = alignment;
    }
  }
  if (options.shard) {
    // Tests of other shards count as filtered out, below.
    std::vector<SelectedEntry> shard;
    // The extra 1 covers the remainder: 8 entries in 3 shards reserve 3 places. The total must not
    // be 0.
    shard.reserve(entries.size() / options.shard->total + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (in_shard(i, *options.shard)) shard.push_back(std::move(entries[i]));
    }
    entries = std::move(shard);
  }

  // An explicit seed shuffles even without `shuffle`, and then the clock is not read.
  std::optional<std::uint64_t> seed = options.shuffle_seed;
  if (!seed && options.shuffle) {
    auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
        wall_clock().time_since_epoch());
    // A negative count would wrap to a huge unsigned seed.
    if (since_epoch.count() < 0) {
      *error =
          "the system clock reads earlier than 1970-01-01T00:00:00 UTC, so "
          "no shuffle seed can be derived from it";
      return false;
    }
    seed = static_cast<std::uint64_t>(since_epoch.count());
  }

  TestSelection result;
  // Counted after the shard cut, so it includes entries that belong to other shards.
  result.filtered_out = catalogue.size() - entries.size();
  result.seed = seed;
  result.tests.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Numbered before the split and the shuffle, so tests and benchmarks share one sequence that
    // still tells the original order.
    entries[i].sequence = i;
    if (entries[i].is_benchmark) {
      result.benchmarks.push_back(std::move(entries[i]));
    } else {
      result.tests.push_back(std::move(entries[i]));
    }
  }
  if (seed) shuffle_entries(*seed, result.tests);
  *selection = std::move(result);
  return true;
}

}  // namespace runner
