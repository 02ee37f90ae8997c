// Writing tests for the runner: the header a test file includes and the first
// one to read. It defines tests, marks them, and checks inside them.
//
//   #include "runner/api/test.h"
//   using namespace runner::checks;
//
//   GOLDEN_TEST(adds_small_numbers) { check_eq(2 + 2, 4); }
//   GOLDEN_TEST(parses_the_header) {
//     const Header header = parse("v1");
//     GOLDEN_CHECK(header.valid);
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
// Testing a command-line program against golden files (a throw-away home,
// an exact environment, a readable diff, GOLDEN_UPDATE to accept the new
// output): link `golden_runner::golden` and read runner/golden/golden_file.h
// (check_golden_text, check_golden_bytes and their verify_ twins).
//
// Defining: GOLDEN_TEST(name, marks...) { body } defines a test function
// `name` at namespace scope and registers it before main. The test's name is
// the function's name; its source span is the name in the GOLDEN_TEST line.
// The catalogue is sorted by name; two tests of the same name stop the
// executable with a message naming both places.
//
// Suites: GOLDEN_SUITE("path") in a namespace puts the tests defined there
// under `path::`, so two files may use the same short name; filters and
// --exact see the whole name, as --list shows it. Use it inside a named or
// unnamed namespace, not at global scope.
//   namespace parser_tests {
//   GOLDEN_SUITE("parser");
//   GOLDEN_TEST(rejects_empty) { ... }        // parser::rejects_empty
//   }
//
// Fixtures: GOLDEN_TEST_F(Fixture, name, marks...) builds a fresh Fixture
// for the test (its constructor is the set-up), runs the body as a member of
// a class derived from it (members are in scope), and destroys it after the
// body, also when the body failed or threw (its destructor is the tear-down).
// Both run on the test's thread, with its capture and failure handling; a
// destructor must not end the test, so checks there use verify_*.
//   struct TempHome { TempHome(); ~TempHome(); std::filesystem::path dir; };
//   GOLDEN_TEST_F(TempHome, writes_config) { GOLDEN_CHECK(exists(dir / "c")); }
// runner::shared_fixture<T>() is one T for the whole executable, built by
// the first test that asks (safely with tests in parallel; if building it
// fails, that test fails and the next caller tries again) and destroyed at
// exit:
//   const Corpus& corpus = runner::shared_fixture<Corpus>();
//
// Table tests: GOLDEN_TABLE_TEST(name, rows, marks...) registers one test per
// element of `rows` (an array or container that lasts for the whole process),
// named `name/{row.label}`; the body sees the element as `row`. Each row is
// listed, filtered, sharded, shuffled and reported on its own. A label is a
// word without spaces, `/` or `:`; rows must have distinct labels.
//   struct TrimCase { std::string_view label, input, expected; };
//   constexpr TrimCase kTrims[] = {{"spaces", "  a ", "a"}, {"empty", "", ""}};
//   GOLDEN_TABLE_TEST(trims, kTrims) {
//     check_eq(trim(row.input), row.expected);
//   }
//
// Marks, after the name, in any order:
//   runner::ignored()            skipped unless --ignored/--include-ignored
//   runner::ignored("reason")    the same, the reason shown beside it
//   runner::must_fail()          passes only when the test fails
//   runner::must_fail("text")    ... with a failure message containing text
//   runner::test_kind(kind)      TestKind::Unit (the default), Integration or
//                                Doctest: chooses the time limits
//
// Skipping at run time: skip("reason") stops the test; it is reported as
// ignored with the reason (in every report format, and as skipped by ctest
// through golden_runner_discover_tests). Call it on the test's own thread.
//   GOLDEN_TEST(reads_the_corpus) {
//     if (!std::filesystem::exists(kCorpus)) skip("no corpus at " + kCorpus);
//   }
//
// Ending: a test passes when its body returns without a recorded failure. A
// failed check_* ends it at once (destructors still run) with its message
// and the check's position. A failed verify_* writes the same report and the
// test goes on; it fails at its end, with every message. An exception
// escaping the body fails it: "uncaught exception of type `{type}`:
// {message}" at the test's declaration. Output printed through std::cout,
// std::cerr and std::clog is captured and shown only when the test fails.
//
// Threads: runner::start_thread(body) starts a thread for the test (join it
// before the body returns): what it prints is captured with the test's
// output, its reports carry the test's name, and a check failing in it
// (fatal or not) or an exception escaping it fails the test. A check that
// fails in a thread started otherwise (a plain std::thread) cannot be given
// to a test: its report names that thread ('<unnamed>') and the process
// ends, with a report saying an uncaught runner::TestFailure terminated it.
//   std::thread worker = runner::start_thread([&] { check_eq(work(), 42); });
//   worker.join();
//
// Checks (namespace runner, also in runner::checks for a using-directive);
// each takes the caller's source position by itself. Every check_* ends the
// test when it fails; its verify_* twin records the failure and goes on.
//   fail(message)                         ends the test
//   check(condition, "condition text")    "assertion failed: {text}"
//   GOLDEN_CHECK(expression)              the expression as written and, for
//   GOLDEN_VERIFY(expression)             a comparison, both operands:
//       GOLDEN_CHECK(pieces.size() == 3) fails with
//       assertion `pieces.size() == 3` failed
//         left: 2
//        right: 3
//     (put `a && b` or `a || b` in parentheses: they are not split)
//   check_eq(actual, expected[, message]) any two values with ==:
//       assertion `left == right` failed: {message}
//         left: {actual}
//        right: {expected}
//   check_ne, check_lt, check_le, check_gt, check_ge: the same with !=, <,
//       <=, >, >= ("assertion `left < right` failed", ...)
//   check_near(actual, expected, tolerance[, message]) floating point, with
//       a number or runner::absolute(d) (|actual - expected| <= d) or
//       runner::relative(r) (within r times the larger magnitude); the
//       failure shows both values, "diff:" and "tolerance:"
//   check_throws(body[, "text"])          body() throws, with text in its
//   check_throws<Type>(body[, "text"])    message; of Type (or derived)
//   check_nothrow(body)                   body() throws nothing
//       check_throws<std::out_of_range>([] { parse_int("99999999999"); });
//       fails with: expected an exception of type `std::out_of_range`;
//       caught `std::invalid_argument`: not a number
//   check_eq_bytes(actual, expected[, message])  bytes as [104, 105]
//   expect_ok(error, message)             fails with "{message}: {error}"
//                                         when the optional error is set
//   verify, verify_eq, verify_ne, verify_lt, verify_le, verify_gt,
//   verify_ge, verify_near, verify_throws, verify_nothrow: non-fatal twins
//       for (const Row& row : rows) verify_eq(f(row.in), row.out, row.label);
//
// How values are written: integers by value (also across signedness: -1 is
// below 0u), bool as true/false, characters as 'a' (97), floating point with
// enough digits to tell two values apart (0.30000000000000004), text quoted
// and escaped, nullptr and addresses, optional as its value or nullopt,
// pairs and tuples as (a, b), ranges and containers as [a, b] (nested),
// enumerations as their number, and a type of yours through
//   std::string golden_text(const Money& m);   // found by argument lookup
// or its operator<<; anything else as a placeholder. Comparing two types
// that have no such comparison is one compile error: "these two types cannot
// be compared", with both types in the `required from` lines.
#ifndef RUNNER_API_TEST_H_
#define RUNNER_API_TEST_H_

#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>

#include "runner/api/check.h"
#include "runner/api/checks.h"
#include "runner/api/registry.h"
#include "runner/api/test_body.h"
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
using runner::absolute;
using runner::check;
using runner::check_eq;
using runner::check_eq_bytes;
using runner::check_ge;
using runner::check_gt;
using runner::check_le;
using runner::check_lt;
using runner::check_ne;
using runner::check_near;
using runner::check_nothrow;
using runner::check_throws;
using runner::expect_ok;
using runner::fail;
using runner::relative;
using runner::skip;
using runner::verify;
using runner::verify_eq;
using runner::verify_ge;
using runner::verify_gt;
using runner::verify_le;
using runner::verify_lt;
using runner::verify_ne;
using runner::verify_near;
using runner::verify_nothrow;
using runner::verify_throws;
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

// The catalogue entry of a test named `name` (`suite::name` in a suite)
// at `site`, with its marks applied; its body is left to the caller.
template <typename... Marks>
CatalogueEntry marked_entry(std::string_view suite, std::string_view name,
                            const TestSite& site, const Marks&... marks) {
  CatalogueEntry entry;
  if (suite.empty()) {
    entry.descriptor = describe_test(name, site);
  } else {
    std::string full(suite);
    full += "::";
    full += name;
    entry.descriptor = describe_test(full, site);
  }
  (apply(entry.descriptor, marks), ...);
  return entry;
}

// A table row's label, which names its test; stops the executable when it
// could not name a test.
std::string checked_row_label(std::string_view table, std::string label,
                              const TestSite& site);

}  // namespace registration_detail

// What GOLDEN_TEST leaves at namespace scope: registers one test function.
class TestRegistration {
 public:
  template <typename... Marks>
  TestRegistration(std::string_view suite, std::string_view name,
                   void (*function)(), const TestSite& site,
                   const Marks&... marks) {
    CatalogueEntry entry =
        registration_detail::marked_entry(suite, name, site, marks...);
    const SourcePosition declared = declaration_position(entry.descriptor);
    entry.body.test = [function, declared, root = site.source_root,
                       directory = site.compile_dir]() -> TestResult {
      const ProjectRootScope project(root, directory);
      return run_test_body(function, declared);
    };
    test_registry().add(std::move(entry));
  }
};

// What GOLDEN_TABLE_TEST leaves at namespace scope: one test per row of
// `rows`, which must last for the whole process (a namespace-scope array or
// container), named `name/{row.label}`.
class TableRegistration {
 public:
  template <typename Rows, typename Row, typename... Marks>
  TableRegistration(std::string_view suite, std::string_view name,
                    const Rows& rows, void (*function)(const Row&),
                    const TestSite& site, const Marks&... marks) {
    for (const Row& row : rows) {
      const std::string label = registration_detail::checked_row_label(
          name, std::string(row.label), site);
      CatalogueEntry entry = registration_detail::marked_entry(
          suite, std::string(name) + "/" + label, site, marks...);
      const SourcePosition declared = declaration_position(entry.descriptor);
      const Row* const at = &row;
      entry.body.test = [function, at, declared, root = site.source_root,
                         directory = site.compile_dir]() -> TestResult {
        const ProjectRootScope project(root, directory);
        return run_test_body([function, at] { function(*at); }, declared);
      };
      test_registry().add(std::move(entry));
    }
  }
};

// A fixture every test of the executable shares: built by the first test
// that asks for it (once, also when tests run in parallel; a failure while
// building it fails that test and the next caller tries again) and destroyed
// when the executable ends.
template <typename Fixture>
Fixture& shared_fixture() {
  static Fixture fixture;
  return fixture;
}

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

// The column of the test's name, from where the compiler places the macro:
// g++ at its first character (`prefix` is the text before the name), clang
// at its closing parenthesis (`tail` is the text from the name to there);
// exact for an invocation on one line written as clang-format writes it.
#if defined(__clang__)
#define GOLDEN_RUNNER_NAME_COLUMN_(column, prefix, tail) \
  ((column) + 1 - sizeof(tail))
#else
#define GOLDEN_RUNNER_NAME_COLUMN_(column, prefix, tail) \
  ((column) + sizeof(prefix) - 1)
#endif

#define GOLDEN_RUNNER_SITE_(prefix, tail)                                      \
  [](::runner::SourcePosition at) {                                            \
    return ::runner::TestSite{                                                 \
        at.file, at.line, GOLDEN_RUNNER_NAME_COLUMN_(at.column, prefix, tail), \
        GOLDEN_RUNNER_SOURCE_ROOT, GOLDEN_RUNNER_COMPILE_DIR};                 \
  }(::runner::SourcePosition::current())

// The suite the tests of a scope belong to: none unless GOLDEN_SUITE names
// one in an enclosing namespace.
inline constexpr std::string_view kGoldenRunnerSuitePath{};

#define GOLDEN_SUITE(path)                             \
  [[maybe_unused]] static constexpr ::std::string_view \
      kGoldenRunnerSuitePath {                         \
    path                                               \
  }

#define GOLDEN_RUNNER_TEST_(name, site, ...)                                  \
  static void name();                                                         \
  static const ::runner::TestRegistration golden_runner_registration_##name{  \
      kGoldenRunnerSuitePath, #name, &name, site __VA_OPT__(, ) __VA_ARGS__}; \
  static void name()

#define GOLDEN_TEST(name, ...)                                  \
  GOLDEN_RUNNER_TEST_(                                          \
      name,                                                     \
      GOLDEN_RUNNER_SITE_("GOLDEN_TEST(",                       \
                          #name __VA_OPT__(", " #__VA_ARGS__)), \
      __VA_ARGS__)

#define GOLDEN_TEST_F(fixture, name, ...)                       \
  namespace {                                                   \
  struct golden_runner_fixture_##name : fixture {               \
    void golden_runner_body();                                  \
  };                                                            \
  }                                                             \
  GOLDEN_RUNNER_TEST_(                                          \
      name,                                                     \
      GOLDEN_RUNNER_SITE_("GOLDEN_TEST_F(" #fixture ", ",       \
                          #name __VA_OPT__(", " #__VA_ARGS__)), \
      __VA_ARGS__) {                                            \
    golden_runner_fixture_##name test;                          \
    test.golden_runner_body();                                  \
  }                                                             \
  void golden_runner_fixture_##name::golden_runner_body()

#define GOLDEN_TABLE_TEST(name, rows, ...)                                    \
  static void name(const ::std::ranges::range_value_t<decltype(rows)>& row);  \
  static const ::runner::TableRegistration golden_runner_registration_##name{ \
      kGoldenRunnerSuitePath, #name, rows, &name,                             \
      GOLDEN_RUNNER_SITE_("GOLDEN_TABLE_TEST(",                               \
                          #name ", " #rows __VA_OPT__(", " #__VA_ARGS__))     \
          __VA_OPT__(, ) __VA_ARGS__};                                        \
  static void name(const ::std::ranges::range_value_t<decltype(rows)>& row)

#endif  // RUNNER_API_TEST_H_
