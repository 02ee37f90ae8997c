// Compile-time benchmark: compile_checks_ours.cc written with GoogleTest.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/compile_checks.h"

namespace {

// Ten tests repeat one body with the index i as the only difference: count gives i, name gives "n"
// followed by i, ratio gives i + 0.5, list gives {i, i + 1} and maybe holds a value. A last test
// covers the throwing and the non-throwing call. The tests share no state, so their order does not
// matter. A check added or dropped here has to be matched in compile_checks_ours.cc, or the two
// compile times measure different work.
TEST(Checks, Checks0) {
  ASSERT_EQ(bench_checks::count(0), 0);
  ASSERT_EQ(bench_checks::name(0), "n0");
  ASSERT_NEAR(bench_checks::ratio(0), 0.5, 1e-9);
  // The parentheses keep the preprocessor from splitting the braced list at its comma into a third
  // macro argument. A mismatch here is recorded and the test goes on to the next check, while a
  // failed ASSERT ends the test.
  EXPECT_EQ(bench_checks::list(0), (std::vector<int>{0, 1}));
  // Only presence is tested: an optional holding 0 passes as well.
  ASSERT_TRUE(bench_checks::maybe(0) != std::nullopt);
}

TEST(Checks, Checks1) {
  ASSERT_EQ(bench_checks::count(1), 1);
  ASSERT_EQ(bench_checks::name(1), "n1");
  ASSERT_NEAR(bench_checks::ratio(1), 1.5, 1e-9);
  EXPECT_EQ(bench_checks::list(1), (std::vector<int>{1, 2}));
  ASSERT_TRUE(bench_checks::maybe(1) != std::nullopt);
}

TEST(Checks, Checks2) {
  ASSERT_EQ(bench_checks::count(2), 2);
  ASSERT_EQ(bench_checks::name(2), "n2");
  ASSERT_NEAR(bench_checks::ratio(2), 2.5, 1e-9);
  EXPECT_EQ(bench_checks::list(2), (std::vector<int>{2, 3}));
  ASSERT_TRUE(bench_checks::maybe(2) != std::nullopt);
}

TEST(Checks, Checks3) {
  ASSERT_EQ(bench_checks::count(3), 3);
  ASSERT_EQ(bench_checks::name(3), "n3");
  ASSERT_NEAR(bench_checks::ratio(3), 3.5, 1e-9);
  EXPECT_EQ(bench_checks::list(3), (std::vector<int>{3, 4}));
  ASSERT_TRUE(bench_checks::maybe(3) != std::nullopt);
}

TEST(Checks, Checks4) {
  ASSERT_EQ(bench_checks::count(4), 4);
  ASSERT_EQ(bench_checks::name(4), "n4");
  ASSERT_NEAR(bench_checks::ratio(4), 4.5, 1e-9);
  EXPECT_EQ(bench_checks::list(4), (std::vector<int>{4, 5}));
  ASSERT_TRUE(bench_checks::maybe(4) != std::nullopt);
}

TEST(Checks, Checks5) {
  ASSERT_EQ(bench_checks::count(5), 5);
  ASSERT_EQ(bench_checks::name(5), "n5");
  ASSERT_NEAR(bench_checks::ratio(5), 5.5, 1e-9);
  EXPECT_EQ(bench_checks::list(5), (std::vector<int>{5, 6}));
  ASSERT_TRUE(bench_checks::maybe(5) != std::nullopt);
}

TEST(Checks, Checks6) {
  ASSERT_EQ(bench_checks::count(6), 6);
  ASSERT_EQ(bench_checks::name(6), "n6");
  ASSERT_NEAR(bench_checks::ratio(6), 6.5, 1e-9);
  EXPECT_EQ(bench_checks::list(6), (std::vector<int>{6, 7}));
  ASSERT_TRUE(bench_checks::maybe(6) != std::nullopt);
}

TEST(Checks, Checks7) {
  ASSERT_EQ(bench_checks::count(7), 7);
  ASSERT_EQ(bench_checks::name(7), "n7");
  ASSERT_NEAR(bench_checks::ratio(7), 7.5, 1e-9);
  EXPECT_EQ(bench_checks::list(7), (std::vector<int>{7, 8}));
  ASSERT_TRUE(bench_checks::maybe(7) != std::nullopt);
}

TEST(Checks, Checks8) {
  ASSERT_EQ(bench_checks::count(8), 8);
  ASSERT_EQ(bench_checks::name(8), "n8");
  ASSERT_NEAR(bench_checks::ratio(8), 8.5, 1e-9);
  EXPECT_EQ(bench_checks::list(8), (std::vector<int>{8, 9}));
  ASSERT_TRUE(bench_checks::maybe(8) != std::nullopt);
}

TEST(Checks, Checks9) {
  ASSERT_EQ(bench_checks::count(9), 9);
  ASSERT_EQ(bench_checks::name(9), "n9");
  ASSERT_NEAR(bench_checks::ratio(9), 9.5, 1e-9);
  EXPECT_EQ(bench_checks::list(9), (std::vector<int>{9, 10}));
  ASSERT_TRUE(bench_checks::maybe(9) != std::nullopt);
}

TEST(Checks, Throws) {
  // An exception of a class derived from std::invalid_argument passes too; another type, or no
  // exception, fails.
  ASSERT_THROW(bench_checks::reject(), std::invalid_argument);
  // The cast discards the result, since the value of count(1) is already checked in Checks1.
  ASSERT_NO_THROW((void)bench_checks::count(1));
}

}  // namespace
