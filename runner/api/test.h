// Writing tests for the runner: the header a test file includes and the first
// one to read. It defines tests, marks them, and checks inside them.
//
//   #include "runner/api/test.h"
//   using namespace runner::checks;
//
//   GOLDEN_TEST(adds_small_numbers) { check_eq(2 + 2, 4); }
//   GOLDEN_TEST(parses_the_header) {
//     const Header header = parse("v1");
//     check(header.valid, "header.valid");
//     check_eq(header.name, "v1", "name of the header");
//   }
//   GOLDEN_TEST(talks_to_the_network, runner::ignored("needs a network"))
//   { ... }
//   GOLDEN_TEST(rejects_zero, runner::must_fail("division by zero")) {
//     divide(1, 0);
//   }
//   GOLDEN_TEST(round_trip, runner::test_kind(runner::TestKind::Integration))
//   { ... }
//
// Link `golden_runner::main` for a ready main(), or call
//   runner::runner_main(argc, argv, runner::registered_tests())
// from your own. `--help` of the built executable lists the options; the
// README tells how to build, install and register the tests with ctest.
//
// Defining: GOLDEN_TEST(name, marks...) { body } defines a test function
// `name` at namespace scope and registers it before main. The test's name is
// the function's name; its source span is the name in the GOLDEN_TEST line.
// The catalogue is sorted by name; two tests of the same name stop the
// executable with a message naming both places.
//
// Marks, after the name, in any order:
//   runner::ignored()            skipped unless --ignored/--include-ignored
//   runner::ignored("reason")    the same, the reason shown beside it
//   runner::must_fail()          passes only when the test fails
//   runner::must_fail("text")    ... with a failure message containing text
//   runner::test_kind(kind)      TestKind::Unit (the default), Integration or
//                                Doctest: chooses the time limits
//
// Ending: a test passes when its body returns. A failed check ends it at once
// (destructors still run) with its message and the check's position; so does
// an exception escaping the body. Output printed through std::cout,
// std::cerr and std::clog is captured and shown only when the test fails.
//
// Checks (namespace runner, also in runner::checks for a using-directive);
// each takes the caller's source position by itself:
//   fail(message)                         ends the test
//   check(condition, "condition text")    "assertion failed: {text}"
//   check_eq(actual, expected[, message]) integers by value, text quoted:
//       assertion `left == right` failed: {message}
//         left: {actual}
//        right: {expected}
//   check_eq_bytes(actual, expected[, message])  bytes as [104, 105]
//   expect_ok(error, message)             fails with "{message}: {error}"
//                                         when the optional error is set
#ifndef RUNNER_API_TEST_H_
#define RUNNER_API_TEST_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/api/check.h"
#include "runner/api/registry.h"
#include "runner/failure_report.h"
#include "runner/test_types.h"

namespace runner {

struct IgnoredMark {
  std::optional<std::string> reason;
};
inline IgnoredMark ignored() {
  return {};
}
inline IgnoredMark ignored(std::string reason) {
  return {std::move(reason)};
}

struct MustFailMark {
  std::optional<std::string> expected;
};
inline MustFailMark must_fail() {
  return {};
}
inline MustFailMark must_fail(std::string expected) {
  return {std::move(expected)};
}

struct KindMark {
  TestKind kind = TestKind::Unit;
};
inline KindMark test_kind(TestKind kind) {
  return {kind};
}

namespace checks {
using runner::check;
using runner::check_eq;
using runner::check_eq_bytes;
using runner::expect_ok;
using runner::fail;
}  // namespace checks

namespace registration_detail {

inline void apply(TestDescriptor& descriptor, const IgnoredMark& mark) {
  descriptor.ignore = true;
  descriptor.set_ignore_message(mark.reason);
}
inline void apply(TestDescriptor& descriptor, const MustFailMark& mark) {
  descriptor.should_panic =
      mark.expected ? ShouldPanic::YesWithMessage : ShouldPanic::Yes;
  descriptor.set_should_panic_message(mark.expected.value_or(""));
}
inline void apply(TestDescriptor& descriptor, const KindMark& mark) {
  descriptor.kind = mark.kind;
}

}  // namespace registration_detail

// What GOLDEN_TEST leaves at namespace scope: registers one test function.
class TestRegistration {
 public:
  template <typename... Marks>
  TestRegistration(std::string_view name, void (*function)(),
                   const TestSite& site, const Marks&... marks) {
    CatalogueEntry entry;
    entry.descriptor = describe_test(name, site);
    (registration_detail::apply(entry.descriptor, marks), ...);
    entry.body.test = [function]() -> TestResult {
      function();
      return std::nullopt;
    };
    test_registry().add(std::move(entry));
  }
};

}  // namespace runner

// The project root, to which the source paths of registered tests are
// relative, and the directory the compiler runs in (a build with relative
// source paths names files from there). The CMake targets define both.
#ifndef GOLDEN_RUNNER_SOURCE_ROOT
#define GOLDEN_RUNNER_SOURCE_ROOT ""
#endif
#ifndef GOLDEN_RUNNER_COMPILE_DIR
#define GOLDEN_RUNNER_COMPILE_DIR ""
#endif

// The column of the test's name, from where the compiler places the macro
// (g++ at its first character, clang at its closing parenthesis); exact for
// an invocation on one line written as clang-format writes it.
#if defined(__clang__)
#define GOLDEN_RUNNER_NAME_COLUMN_(column, name, ...) \
  ((column) + 1 - sizeof(#name __VA_OPT__(", " #__VA_ARGS__)))
#else
#define GOLDEN_RUNNER_NAME_COLUMN_(column, name, ...) \
  ((column) + sizeof("GOLDEN_TEST(") - 1)
#endif

#define GOLDEN_TEST(name, ...)                                               \
  static void name();                                                        \
  static const ::runner::TestRegistration golden_runner_registration_##name{ \
      #name, &name, [](::runner::SourcePosition at) {                        \
        return ::runner::TestSite{                                           \
            at.file, at.line,                                                \
            GOLDEN_RUNNER_NAME_COLUMN_(at.column, name, __VA_ARGS__),        \
            GOLDEN_RUNNER_SOURCE_ROOT, GOLDEN_RUNNER_COMPILE_DIR};           \
      }(::runner::SourcePosition::current())__VA_OPT__(, ) __VA_ARGS__};     \
  static void name()

#endif  // RUNNER_API_TEST_H_
