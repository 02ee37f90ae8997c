#include "runner/api/registry.h"

#include <algorithm>
#include <filesystem>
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
  return descriptor.source_path + ":" + std::to_string(descriptor.start_line) +
         ":" + std::to_string(descriptor.start_col);
}

std::string source_path_of(const TestSite& site) {
  namespace fs = std::filesystem;
  if (site.source_root.empty()) return std::string(site.file);
  fs::path file(site.file);
  if (file.is_relative()) file = fs::path(site.compile_dir) / file;
  const fs::path relative = file.lexically_normal().lexically_relative(
      fs::path(site.source_root).lexically_normal());
  if (relative.empty() || *relative.begin() == "..") {
    return std::string(site.file);
  }
  return relative.string();
}

}  // namespace

TestDescriptor describe_test(std::string_view name, const TestSite& site) {
  TestDescriptor descriptor;
  descriptor.name = std::string(name);
  descriptor.source_path = source_path_of(site);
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
    // Stable, so a duplicate is reported in registration order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const CatalogueEntry& a, const CatalogueEntry& b) {
                       return a.descriptor.name < b.descriptor.name;
                     });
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
