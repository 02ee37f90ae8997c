// The records a test executable hands to the runner: one descriptor per test,
// its body, and the fixed catalogue of them.
#ifndef RUNNER_TEST_TYPES_H_
#define RUNNER_TEST_TYPES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "runner/time/time_limits.h"

namespace runner {

enum class NameAlignment {
  None,
  PadRight
};

enum class ShouldPanic {
  No,
  Yes,
  YesWithMessage
};

struct TestDescriptor {
  std::string name;
  NameAlignment name_alignment = NameAlignment::None;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  std::string source_path;
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;
  ShouldPanic should_panic = ShouldPanic::No;
  // The text a failure message must contain under YesWithMessage.
  std::string should_panic_message;
  bool build_must_fail = false;
  bool build_only = false;
  TestKind kind = TestKind::Unknown;
};

// What a test function returns: nothing for success, else the failure text.
using TestResult = std::optional<std::string>;

// Handed to a benchmark body; `iter` runs the measured code.
class BenchContext {
 public:
  void iter(const std::function<void()>& body) { body(); }
};

// A test function, or a benchmark function when `bench` is set.
struct TestBody {
  std::function<TestResult()> test;
  std::function<void(BenchContext&)> bench;
  bool is_benchmark() const { return static_cast<bool>(bench); }
};

struct CatalogueEntry {
  TestDescriptor descriptor;
  TestBody body;
};

// Ordered by name; lives for the whole process and is never changed.
using TestCatalogue = std::span<const CatalogueEntry>;

}  // namespace runner

#endif  // RUNNER_TEST_TYPES_H_
