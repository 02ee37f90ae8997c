// Compile-time benchmark: 10 tests of 5 checks each, of the kinds a test
// file uses every day, written with the runner. compile_checks_gtest.cc is
// the same file written with GoogleTest; run.sh times compiling each.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/api/test.h"

#include "bench/compile_checks.h"

using namespace runner::checks;

namespace {

// Ten tests put the same five checks to index 0 to 9, then one test covers exceptions, in the same
// order and with the same expected values as the GoogleTest file. The check functions come
// unqualified from runner::checks, while the test definitions and the plain condition checks go
// through GOLDEN_ macros. Each test stands alone and keeps no state for the next. An edit to one
// body belongs in its counterpart too, so that the compile times stay comparable.
GOLDEN_TEST(checks_0) {
  check_eq(bench_checks::count(0), 0);
  check_eq(bench_checks::name(0), "n0");
  check_near(bench_checks::ratio(0), 0.5, 1e-9);
  // The braced list needs no parentheses around it as in the GoogleTest file, because its comma
  // sits inside a function call and not in a macro's argument list. This is the one non-fatal
  // check of the five, matching EXPECT_EQ there.
  verify_eq(bench_checks::list(0), std::vector<int>{0, 1});
  // The comparison with nullopt asks only whether a value is there, not which one it is.
  GOLDEN_CHECK(bench_checks::maybe(0) != std::nullopt);
}

GOLDEN_TEST(checks_1) {
  check_eq(bench_checks::count(1), 1);
  check_eq(bench_checks::name(1), "n1");
  check_near(bench_checks::ratio(1), 1.5, 1e-9);
  verify_eq(bench_checks::list(1), std::vector<int>{1, 2});
  GOLDEN_CHECK(bench_checks::maybe(1) != std::nullopt);
}

GOLDEN_TEST(checks_2) {
  check_eq(bench_checks::count(2), 2);
  check_eq(bench_checks::name(2), "n2");
  check_near(bench_checks::ratio(2), 2.5, 1e-9);
  verify_eq(bench_checks::list(2), std::vector<int>{2, 3});
  GOLDEN_CHECK(bench_checks::maybe(2) != std::nullopt);
}

GOLDEN_TEST(checks_3) {
  check_eq(bench_checks::count(3), 3);
  check_eq(bench_checks::name(3), "n3");
  check_near(bench_checks::ratio(3), 3.5, 1e-9);
  verify_eq(bench_checks::list(3), std::vector<int>{3, 4});
  GOLDEN_CHECK(bench_checks::maybe(3) != std::nullopt);
}

GOLDEN_TEST(checks_4) {
  check_eq(bench_checks::count(4), 4);
  check_eq(bench_checks::name(4), "n4");
  check_near(bench_checks::ratio(4), 4.5, 1e-9);
  verify_eq(bench_checks::list(4), std::vector<int>{4, 5});
  GOLDEN_CHECK(bench_checks::maybe(4) != std::nullopt);
}

GOLDEN_TEST(checks_5) {
  check_eq(bench_checks::count(5), 5);
  check_eq(bench_checks::name(5), "n5");
  check_near(bench_checks::ratio(5), 5.5, 1e-9);
  verify_eq(bench_checks::list(5), std::vector<int>{5, 6});
  GOLDEN_CHECK(bench_checks::maybe(5) != std::nullopt);
}

GOLDEN_TEST(checks_6) {
  check_eq(bench_checks::count(6), 6);
  check_eq(bench_checks::name(6), "n6");
  check_near(bench_checks::ratio(6), 6.5, 1e-9);
  verify_eq(bench_checks::list(6), std::vector<int>{6, 7});
  GOLDEN_CHECK(bench_checks::maybe(6) != std::nullopt);
}

GOLDEN_TEST(checks_7) {
  check_eq(bench_checks::count(7), 7);
  check_eq(bench_checks::name(7), "n7");
  check_near(bench_checks::ratio(7), 7.5, 1e-9);
  verify_eq(bench_checks::list(7), std::vector<int>{7, 8});
  GOLDEN_CHECK(bench_checks::maybe(7) != std::nullopt);
}

GOLDEN_TEST(checks_8) {
  check_eq(bench_checks::count(8), 8);
  check_eq(bench_checks::name(8), "n8");
  check_near(bench_checks::ratio(8), 8.5, 1e-9);
  verify_eq(bench_checks::list(8), std::vector<int>{8, 9});
  GOLDEN_CHECK(bench_checks::maybe(8) != std::nullopt);
}

GOLDEN_TEST(checks_9) {
  check_eq(bench_checks::count(9), 9);
  check_eq(bench_checks::name(9), "n9");
  check_near(bench_checks::ratio(9), 9.5, 1e-9);
  verify_eq(bench_checks::list(9), std::vector<int>{9, 10});
  GOLDEN_CHECK(bench_checks::maybe(9) != std::nullopt);
}

GOLDEN_TEST(throws) {
  // The call is wrapped in a lambda so that it runs inside check_throws; written directly as an
  // argument, it would throw before check_throws was entered.
  check_throws<std::invalid_argument>([] { bench_checks::reject(); });
  check_nothrow([] { (void)bench_checks::count(1); });
}

}  // namespace
