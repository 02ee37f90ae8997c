#include "runner/api/registry.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "runner/failure_report.h"

namespace runner {
namespace {

// Internal failures name this file from the source root, as the runner's
// other reports do, whatever path the compiler was given.
SourcePosition here(SourcePosition position = SourcePosition::current()) {
  position.file = "runner/api/registry.cc";
  return position;
}

std::string place_of(const TestDescriptor& descriptor) {
  return std::string(descriptor.source_path) + ":" +
         std::to_string(descriptor.start_line) + ":" +
         std::to_string(descriptor.start_col);
}

// The source path of `site`, worked out once per file and site and kept for
// the rest of the process, as descriptors refer to it.
std::string_view lasting_source_path(const TestSite& site) {
  struct Paths {
    std::mutex mutex;
    // Keyed by the site's file, root and compile directory; a map's values
    // never move.
    std::map<std::string, std::string, std::less<>> by_site;
  };
  // Never destroyed, like the registry whose descriptors refer to it.
  static Paths* const paths = new Paths;
  std::string key;
  key.reserve(site.file.size() + site.source_root.size() +
              site.compile_dir.size() + 2);
  key.append(site.file)
      .append(1, '\0')
      .append(site.source_root)
      .append(1, '\0')
      .append(site.compile_dir);
  const std::lock_guard<std::mutex> lock(paths->mutex);
  auto found = paths->by_site.find(key);
  if (found == paths->by_site.end()) {
    found = paths->by_site
                .emplace(
                    std::move(key),
                    project_path(site.file, site.source_root, site.compile_dir))
                .first;
  }
  return found->second;
}

// Sorts through the entries' positions and then moves each entry about once,
// in place, where sorting the entries themselves would move each many times.
// Stable, so a duplicate is reported in registration order.
void sort_by_name(std::vector<CatalogueEntry>& entries) {
  // order[i]: the position of the entry that belongs at i.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(
      order.begin(), order.end(), [&entries](std::size_t a, std::size_t b) {
        return entries[a].descriptor.name < entries[b].descriptor.name;
      });
  // One cycle of the permutation at a time; a placed position points to
  // itself.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    CatalogueEntry held = std::move(entries[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at] = at;
  }
}

}  // namespace

TestDescriptor describe_test(std::string_view name, const TestSite& site) {
  TestDescriptor descriptor;
  descriptor.name = std::string(name);
  descriptor.source_path = lasting_source_path(site);
  descriptor.start_line = static_cast<std::uint32_t>(site.line);
  descriptor.start_col = static_cast<std::uint32_t>(site.name_column);
  descriptor.end_line = descriptor.start_line;
  descriptor.end_col =
      static_cast<std::uint32_t>(site.name_column + name.size());
  descriptor.kind = TestKind::Unit;
  return descriptor;
}

void TestRegistry::add(CatalogueEntry entry) {
  if (fixed_) {
    internal_failure("test `" + entry.descriptor.name +
                         "` was registered after the catalogue was handed to "
                         "the runner",
                     here());
  }
  entries_.push_back(std::move(entry));
}

TestCatalogue TestRegistry::catalogue() {
  if (!fixed_) {
    fixed_ = true;
    sort_by_name(entries_);
    const auto same_name = std::adjacent_find(
        entries_.begin(), entries_.end(),
        [](const CatalogueEntry& a, const CatalogueEntry& b) {
          return a.descriptor.name == b.descriptor.name;
        });
    if (same_name != entries_.end()) {
      internal_failure("two tests are named `" + same_name->descriptor.name +
                           "`: at " + place_of(same_name->descriptor) +
                           " and at " + place_of((same_name + 1)->descriptor),
                       here());
    }
  }
  return entries_;
}

TestRegistry& test_registry() {
  // Never destroyed: the catalogue lives for the whole process, and freeing
  // every entry at exit would only cost time (and could pull it from under
  // a test thread still running while the process ends).
  static TestRegistry* const registry = new TestRegistry;
  return *registry;
}

TestCatalogue registered_tests() {
  return test_registry().catalogue();
}

}  // namespace runner
