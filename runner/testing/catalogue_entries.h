// Test support: the one way tests and fixture programs build test
// descriptors and catalogue entries.
#ifndef RUNNER_TESTING_CATALOGUE_ENTRIES_H_
#define RUNNER_TESTING_CATALOGUE_ENTRIES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runner/test_types.h"

namespace runner::support {

using Body = std::function<TestResult()>;

// The body of a test that passes.
TestResult pass();

// An integration test named `name` declared in tests/golden_vesk.cc, with no
// position (line and column 0).
TestDescriptor integration_test(std::string name);

// An integration test named `name` whose listed span is the name itself at
// column 4 of `line` in `source` (a fixed position, not a place in a file),
// running `body`, expected to panic as `mode` and `expected` say. The entry
// refers to `source`, which must outlast it (static text does).
CatalogueEntry entry(std::string_view source, std::string name,
                     std::uint32_t line, Body body = pass,
                     ShouldPanic mode = ShouldPanic::No,
                     std::string expected = "");

// entry() made ignored, with `reason` when there is one.
CatalogueEntry ignored_entry(std::string_view source, std::string name,
                             std::uint32_t line,
                             std::optional<std::string> reason,
                             Body body = pass);

// entry() at line 10 of tests/golden_vesk.cc, so failures raised by the run
// loop name "tests/golden_vesk.cc:10:4".
CatalogueEntry test_entry(std::string name, Body body = pass,
                          ShouldPanic mode = ShouldPanic::No);

// A benchmark named as test_entry() names it, whose body does nothing.
CatalogueEntry bench_entry(std::string name);

}  // namespace runner::support

#endif  // RUNNER_TESTING_CATALOGUE_ENTRIES_H_
