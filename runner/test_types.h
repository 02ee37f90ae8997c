// The records a test executable hands to the runner: one descriptor per test,
// its body, and the fixed catalogue of them.
#ifndef RUNNER_TEST_TYPES_H_
#define RUNNER_TEST_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runner/time/time_limits.h"

namespace runner {

enum class NameAlignment : std::uint8_t {
  None,
  PadRight
};

enum class ShouldPanic : std::uint8_t {
  No,
  Yes,
  YesWithMessage
};

// The texts that only some tests carry, kept out of line so that the
// descriptor of an ordinary test stays small (a catalogue may hold hundreds
// of thousands of them).
struct TestMarkTexts {
  std::optional<std::string> ignore_message;
  // The text a failure message must contain under YesWithMessage.
  std::string should_panic_message;
};

struct TestDescriptor {
  std::string name;
  NameAlignment name_alignment = NameAlignment::None;
  bool ignore = false;
  // Refers to text that lasts as long as the catalogue: static text, as a
  // registration site's is, or the registry's (describe_test). Tests of one
  // file share it instead of each holding a copy.
  std::string_view source_path;
  // 32 bits are ample for a source position and keep the descriptor small.
  std::uint32_t start_line = 0;
  std::uint32_t start_col = 0;
  std::uint32_t end_line = 0;
  std::uint32_t end_col = 0;
  ShouldPanic should_panic = ShouldPanic::No;
  bool build_must_fail = false;
  bool build_only = false;
  TestKind kind = TestKind::Unknown;

  const std::optional<std::string>& ignore_message() const {
    return texts().ignore_message;
  }
  const std::string& should_panic_message() const {
    return texts().should_panic_message;
  }
  void set_ignore_message(std::optional<std::string> message) {
    edit_texts().ignore_message = std::move(message);
  }
  void set_should_panic_message(std::string message) {
    edit_texts().should_panic_message = std::move(message);
  }

 private:
  const TestMarkTexts& texts() const {
    static const TestMarkTexts none;
    return mark_texts_ ? *mark_texts_ : none;
  }
  // Copies of a descriptor share its texts until one of them changes.
  TestMarkTexts& edit_texts() {
    auto texts = mark_texts_ ? std::make_shared<TestMarkTexts>(*mark_texts_)
                             : std::make_shared<TestMarkTexts>();
    TestMarkTexts& edited = *texts;
    mark_texts_ = std::move(texts);
    return edited;
  }

  std::shared_ptr<const TestMarkTexts> mark_texts_;
};

// What a test function returns: nothing for success, else the failure text.
using TestResult = std::optional<std::string>;

// Thrown on a test's thread to stop the test and report it as ignored at run
// time, with `reason` beside it (a missing resource, say).
class TestSkipped {
 public:
  explicit TestSkipped(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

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
