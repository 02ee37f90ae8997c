// The tests an executable registers before main, gathered into one
// catalogue sorted by name for runner_main. GOLDEN_TEST (runner/api/test.h)
// is the usual way in.
#ifndef RUNNER_API_REGISTRY_H_
#define RUNNER_API_REGISTRY_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "runner/test_types.h"

namespace runner {

// Where a registration macro stands, as the compiler reports it.
struct TestSite {
  std::string_view file;
  std::size_t line = 0;
  // Column of the first character of the test's name.
  std::size_t name_column = 0;
  // The project root: the test's source path is `file` relative to it, or
  // `file` itself when it lies elsewhere or no root is given.
  std::string_view source_root;
  // The directory the compiler ran in, against which a relative `file` is
  // read.
  std::string_view compile_dir;
};

// A unit test named `name` standing at `site`; its span covers the name. Its
// source path is worked out once per file and kept for the whole process.
TestDescriptor describe_test(std::string_view name, const TestSite& site);

// Gathers tests before main and fixes them into a sorted catalogue.
class TestRegistry {
 public:
  // Called while static objects are constructed (before main, on one
  // thread). Adding after catalogue() has been called is an internal failure.
  void add(CatalogueEntry entry);

  // Every added test, sorted by name in byte order. The first call fixes the
  // catalogue; two tests of the same name are an internal failure naming
  // both places.
  TestCatalogue catalogue();

 private:
  std::vector<CatalogueEntry> entries_;
  bool fixed_ = false;
};

// The process's registry, which GOLDEN_TEST fills; constructed on first use,
// so registrations from any translation unit find it ready, and never
// destroyed.
TestRegistry& test_registry();

// The process's registered tests: test_registry().catalogue().
TestCatalogue registered_tests();

}  // namespace runner

#endif  // RUNNER_API_REGISTRY_H_
