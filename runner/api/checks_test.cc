/*
 * Pins down the text that values, comparisons, expressions and exception checks produce, and how
 * failures travel from a check to the result of a test. Single checks run through failure_of,
 * which gives the failure message, or an empty string when the check passes. Whole bodies run
 * through run_test_body, which returns the joined messages. Where the printed reports matter too,
 * a CaptureReports object has to exist before the body runs, because a report is written when its
 * check fails.
 */
#include "runner/api/checks.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runner/api/test.h"
#include "runner/run/capture.h"
#include "runner/testing/failure_of.h"

namespace {

// Has no output operator, so value_text falls back to the underlying number: Green shows as 1.
enum class Color {
  Red,
  Green
};

// Has an output operator, which wins over the number: Circle shows as circle and not as 7.
enum class Shape {
  Circle = 7
};
std::ostream& operator<<(std::ostream& out, Shape) {
  return out << "circle";
}

struct Money {
  long cents = 0;
  bool operator==(const Money&) const = default;
};
// value_text picks this function up for Money, also for elements inside a vector. 1234 cents give
// 1234 / 100 = 12 and 1234 % 100 = 34, so 12.34 EUR.
std::string golden_text(const Money& money) {
  return std::to_string(money.cents / 100) + "." +
         std::to_string(money.cents % 100) + " EUR";
}

// Offers equality but no way to print it, so value_text can report just its size: two ints of 4
// bytes, 8 in all.
struct Opaque {
  int a = 0;
  int b = 0;
  bool operator==(const Opaque&) const = default;
};

struct Streamed {
  int value = 0;
};
std::ostream& operator<<(std::ostream& out, const Streamed& streamed) {
  return out << "Streamed{" << streamed.value << "}";
}

using runner::support::failure_of;

// Output of the failure reports written while `body` runs.
class CaptureReports {
 public:
  // Installs a fresh sink and keeps the one that set_capture_sink hands back, so that the
  // destructor can restore it and captures may nest.
  CaptureReports()
      : previous_(runner::set_capture_sink(
            std::make_shared<runner::CapturedOutput>())) {}
  ~CaptureReports() { runner::set_capture_sink(previous_); }
  CaptureReports(const CaptureReports&) = delete;
  CaptureReports& operator=(const CaptureReports&) = delete;
  CaptureReports(CaptureReports&&) = delete;
  CaptureReports& operator=(CaptureReports&&) = delete;
  std::string text() const {
    return runner::current_capture_sink()->contents();
  }

 private:
  runner::CaptureSink previous_;
};

TEST(ValueText, EachKindOfValueHasAFormThatTellsValuesApart) {
  const int number = 5;
  const char* const no_text = nullptr;
  struct Case {
    std::string got;
    std::string want;
  };
  // Some forms are less obvious. std::int8_t is a character type here, so -1 shows as its byte
  // 255, U+00FF. A float is printed as a double, so 0.1f shows the digits of its stored value. An
  // optional that holds a value shows like the bare value, and a map like a range of pairs.
  const Case cases[] = {
      {runner::value_text(true), "true"},
      {runner::value_text(false), "false"},
      {runner::value_text('X'), "'X' (88)"},
      {runner::value_text('\n'), "'\\n' (10)"},
      {runner::value_text('\''), "'\\'' (39)"},
      {runner::value_text('"'), "'\"' (34)"},
      {runner::value_text('\x01'), "'\\u{01}' (1)"},
      {runner::value_text(static_cast<char>(0xe9)), "U+00E9 (233)"},
      {runner::value_text(U'\U0001F600'), "U+01F600 (128512)"},
      {runner::value_text(std::int8_t{-1}), "U+00FF (255)"},
      {runner::value_text(-42), "-42"},
      {runner::value_text(std::numeric_limits<std::uint64_t>::max()),
       "18446744073709551615"},
      {runner::value_text(0.1 + 0.2), "0.30000000000000004"},
      {runner::value_text(0.3), "0.3"},
      {runner::value_text(1e-300), "1e-300"},
      {runner::value_text(-0.0), "-0"},
      {runner::value_text(0.1f), "0.10000000149011612"},
      {runner::value_text(std::numeric_limits<double>::infinity()), "inf"},
      {runner::value_text(std::string("a\"b\n")), "\"a\\\"b\\n\""},
      {runner::value_text(std::string_view("x")), "\"x\""},
      {runner::value_text("lit"), "\"lit\""},
      {runner::value_text(no_text), "nullptr"},
      {runner::value_text(nullptr), "nullptr"},
      {runner::value_text(static_cast<const int*>(nullptr)), "nullptr"},
      {runner::value_text(Color::Green), "1"},
      {runner::value_text(Shape::Circle), "circle"},
      {runner::value_text(std::optional<int>()), "nullopt"},
      {runner::value_text(std::nullopt), "nullopt"},
      {runner::value_text(std::optional<std::string>("s")), "\"s\""},
      {runner::value_text(std::pair<int, std::string>(1, "a")), "(1, \"a\")"},
      {runner::value_text(std::tuple<>()), "()"},
      {runner::value_text(std::tuple<bool, char, double>(true, 'a', 2.5)),
       "(true, 'a' (97), 2.5)"},
      {runner::value_text(std::vector<int>{}), "[]"},
      {runner::value_text(std::vector<std::vector<int>>{{1, 2}, {}, {3}}),
       "[[1, 2], [], [3]]"},
      {runner::value_text(std::map<std::string, int>{{"a", 1}, {"b", 2}}),
       "[(\"a\", 1), (\"b\", 2)]"},
      {runner::value_text(Money{1234}), "12.34 EUR"},
      {runner::value_text(std::vector<Money>{{100}}), "[1.0 EUR]"},
      {runner::value_text(Streamed{3}), "Streamed{3}"},
      {runner::value_text(Opaque{}),
       "{a value of 8 bytes without a text form}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);
  // A pointer shows its address.
  EXPECT_EQ(runner::value_text(&number).rfind("0x", 0), 0U);
  EXPECT_NE(runner::value_text(&number), runner::value_text(&cases[0]));
  EXPECT_EQ(runner::value_text(std::nan("")), "nan");
}

TEST(Comparisons, FailuresShowBothValuesInTheCheckEqForm) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Each lambda must fail, since a passing check would yield an empty string. The first argument
  // is labelled left, the second right. In the signedness case the built-in < would convert -1 to
  // the largest std::size_t and let 3 < -1 pass; std::cmp_less compares the true values.
  const Case cases[] = {
      {failure_of([] { runner::check_eq(true, false); }),
       "assertion `left == right` failed\n  left: true\n right: false"},
      {failure_of([] { runner::check_eq('X', 'Y', "first letter"); }),
       "assertion `left == right` failed: first letter\n  left: 'X' (88)\n"
       " right: 'Y' (89)"},
      {failure_of([] { runner::check_eq(0.1 + 0.2, 0.3); }),
       "assertion `left == right` failed\n  left: 0.30000000000000004\n"
       " right: 0.3"},
      {failure_of([] {
         runner::check_eq(std::vector<int>{1, 2}, std::vector<int>{1, 3});
       }),
       "assertion `left == right` failed\n  left: [1, 2]\n right: [1, 3]"},
      {failure_of([] { runner::check_eq(std::optional<int>(3), 4); }),
       "assertion `left == right` failed\n  left: 3\n right: 4"},
      {failure_of([] { runner::check_eq(Money{100}, Money{250}); }),
       "assertion `left == right` failed\n  left: 1.0 EUR\n right: 2.50 EUR"},
      {failure_of([] { runner::check_ne(2U, 2); }),
       "assertion `left != right` failed\n  left: 2\n right: 2"},
      // By value across signedness: 3 is not below -1.
      {failure_of([] { runner::check_lt(std::size_t{3}, -1); }),
       "assertion `left < right` failed\n  left: 3\n right: -1"},
      {failure_of([] { runner::check_le(2, 1); }),
       "assertion `left <= right` failed\n  left: 2\n right: 1"},
      {failure_of([] { runner::check_gt(-1, 0U); }),
       "assertion `left > right` failed\n  left: -1\n right: 0"},
      {failure_of([] { runner::check_ge(std::string("a"), "b"); }),
       "assertion `left >= right` failed\n  left: \"a\"\n right: \"b\""},
      // Character pointers compare as text, not as addresses.
      {failure_of([] {
         // The copy in `a` sits at another address than the literal, so comparing pointers would
         // make check_ne pass.
         const std::string a = "same";
         runner::check_ne(a.c_str(), "same");
       }),
       "assertion `left != right` failed\n  left: \"same\"\n right: \"same\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);

  const std::string a = "same";
  EXPECT_EQ(failure_of([&] { runner::check_eq(a.c_str(), "same"); }), "");
  EXPECT_EQ(failure_of([] { runner::check_lt(-1, 0U); }), "");
  EXPECT_EQ(failure_of([] { runner::check_eq(Color::Red, Color::Red); }), "");
  EXPECT_EQ(failure_of([] {
              // text_of turns a null character pointer into an empty optional, which is unequal to
              // any text and is not read as a string.
              const char* none = nullptr;
              runner::check_ne(none, "x");
            }),
            "");
}

TEST(Comparisons, NearComparesWithinTheTolerance) {
  using runner::absolute;
  using runner::relative;
  EXPECT_EQ(failure_of([] { runner::check_near(0.1 + 0.2, 0.3, 1e-15); }), "");
  EXPECT_EQ(
      failure_of([] { runner::check_near(1e9 + 1, 1e9, relative(1e-8)); }), "");
  const double inf = std::numeric_limits<double>::infinity();
  // inf - inf is NaN, so this passes solely through the equality test that comes before the
  // subtraction.
  EXPECT_EQ(failure_of([&] { runner::check_near(inf, inf, 0); }), "");
  EXPECT_EQ(failure_of([] { runner::check_near(1.0, 1.5, absolute(0.25)); }),
            "assertion `|left - right| <= tolerance` failed\n  left: 1\n"
            " right: 1.5\n  diff: 0.5\n tolerance: 0.25");
  EXPECT_EQ(failure_of([] {
              runner::check_near(100.0, 110.0, relative(0.05), "speed");
            }),
            "assertion `|left - right| <= tolerance` failed: speed\n"
            "  left: 100\n right: 110\n  diff: 10\n tolerance: 5.5 "
            "(relative 0.05)");
  // A NaN is near nothing, itself included.
  EXPECT_NE(
      failure_of([] { runner::check_near(std::nan(""), std::nan(""), 1.0); }),
      "");
  // The difference and the limit are both infinite, so <= holds; the check fails because the
  // difference is not finite.
  EXPECT_NE(failure_of([&] { runner::check_near(inf, -inf, inf); }), "");
}

TEST(Expressions, FailuresShowTheExpressionAsWrittenAndItsOperands) {
  const std::vector<int> pieces = {1, 2};
  const int* missing = nullptr;
  // GOLDEN_CHECK puts Start{} << before the expression. << binds tighter than ==, so pieces.size()
  // is captured as the left operand before the comparison is made.
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK(pieces.size() == 3); }),
            "assertion `pieces.size() == 3` failed\n  left: 2\n right: 3");
  // + binds tighter than <<, so 1 + 1 is worked out first and the report shows 2 as one operand.
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK(pieces.front() + 1 >= 5); }),
            "assertion `pieces.front() + 1 >= 5` failed\n  left: 2\n right: 5");
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK(pieces.empty()); }),
            "assertion failed: pieces.empty()");
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK(missing != nullptr); }),
            "assertion `missing != nullptr` failed\n  left: nullptr\n"
            " right: nullptr");
  // The outer parentheses make the condition a single bool. Without them && would have a
  // Comparison on its left, which does not convert to bool, and the line would not compile.
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK((pieces.size() == 2 && false)); }),
            "assertion failed: (pieces.size() == 2 && false)");
  // Mixed signedness compares by value, without a warning.
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK(pieces.size() > -1); }), "");
  // The operands are held by reference; the temporary string lives until the end of the full
  // expression, which includes the call of evaluate.
  EXPECT_EQ(failure_of([&] { GOLDEN_CHECK(std::string("ab") == "ab"); }), "");
}

TEST(Exceptions, ChecksNameTheTypeCaughtAndItsMessage) {
  const auto invalid = [] { throw std::invalid_argument("not a number: x"); };
  const auto quiet = [] {};
  struct Case {
    std::string got;
    std::string want;
  };
  // std::invalid_argument derives from std::logic_error, so asking for the base accepts it, while
  // std::out_of_range is a sibling and does not match. A thrown int carries no message: a check
  // for any exception accepts it, but the wanted text "3" is not found in `int`. The last entry
  // expects the name that libstdc++ gives std::string when demangled, inline namespace included.
  const Case cases[] = {
      {failure_of([&] { runner::check_throws(invalid); }), ""},
      {failure_of([&] { runner::check_throws<std::logic_error>(invalid); }),
       ""},
      {failure_of([&] { runner::check_throws(invalid, "number"); }), ""},
      {failure_of([&] { runner::check_throws([] { throw 3; }); }), ""},
      {failure_of([&] { runner::check_throws(quiet); }),
       "expected an exception; nothing was thrown"},
      {failure_of([&] { runner::check_throws<std::out_of_range>(quiet); }),
       "expected an exception of type `std::out_of_range`; nothing was "
       "thrown"},
      {failure_of([&] { runner::check_throws<std::out_of_range>(invalid); }),
       "expected an exception of type `std::out_of_range`; caught "
       "`std::invalid_argument`: not a number: x"},
      {failure_of([&] {
         runner::check_throws<std::invalid_argument>(invalid, "range");
       }),
       "expected an exception of type `std::invalid_argument` whose message "
       "contains \"range\"; caught `std::invalid_argument`: not a number: x"},
      {failure_of([&] { runner::check_throws([] { throw 3; }, "3"); }),
       "expected an exception whose message contains \"3\"; caught `int`"},
      {failure_of([&] { runner::check_nothrow(quiet); }), ""},
      {failure_of([&] { runner::check_nothrow(invalid); }),
       "expected no exception; caught `std::invalid_argument`: not a number: "
       "x"},
      {failure_of(
           [&] { runner::check_nothrow([] { throw std::string("text"); }); }),
       "expected no exception; caught `std::__cxx11::basic_string<char, "
       "std::char_traits<char>, std::allocator<char> >`: text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(Exceptions, AFailedCheckInsideTheBodyIsNotTakenForTheException) {
  // The inner check's failure ends the test as it is; check_throws does not
  // count it as the exception it waits for.
  EXPECT_EQ(failure_of([] {
              runner::check_throws([] { runner::check_eq(1, 2, "inner"); });
            }),
            "assertion `left == right` failed: inner\n  left: 1\n right: 2");
  // A skip has to get through in the same way; otherwise check_nothrow would report it as an
  // unexpected exception.
  EXPECT_THROW(runner::check_nothrow([] { runner::skip("gone"); }),
               runner::TestSkipped);
}

TEST(NonFatal, ATestGoesOnAndFailsAtItsEndWithEveryMessage) {
  const CaptureReports reports;
  const int rows[][2] = {{1, 2}, {3, 6}, {4, 8}, {5, 10}};
  int reached = 0;
  const runner::TestResult result = runner::run_test_body(
      [&] {
        for (const auto& row : rows) {
          // Rows 3 and 5 get 0 in place of 6 and 10; rows 1 and 4 get 2 and 8 and pass. A passing
          // row thus lies between the two failing ones.
          const int got = row[0] == 3 || row[0] == 5 ? 0 : row[0] * 2;
          runner::verify_eq(got, row[1], "row " + std::to_string(row[0]));
        }
        reached = 1;
      },
      {"t.cc", 1, 1});
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(result, std::optional<std::string>(
                        "assertion `left == right` failed: row 3\n  left: 0\n"
                        " right: 6\n"
                        "assertion `left == right` failed: row 5\n  left: 0\n"
                        " right: 10"));
  // Each failure was reported when it happened, at its own position.
  const std::string text = reports.text();
  // The first and the last occurrence coincide, so the message is not written a second time when
  // the test ends.
  EXPECT_EQ(text.find("assertion `left == right` failed: row 3"),
            text.rfind("assertion `left == right` failed: row 3"));
  EXPECT_NE(text.find("failed: row 5"), std::string::npos);
  // The position is that of the call in this file, not the t.cc handed to run_test_body.
  EXPECT_NE(text.find("checks_test.cc:"), std::string::npos);
}

TEST(NonFatal, AFatalCheckAfterThemEndsTheTestWithAllMessages) {
  const CaptureReports reports;
  int after = 0;
  const runner::TestResult result = runner::run_test_body(
      [&] {
        // verify records its failure and goes on; check ends the body, so `after` stays 0. The
        // result must still hold the earlier message, ahead of the fatal one.
        runner::verify(false, "first");
        runner::check(false, "second");
        after = 1;
      },
      {"t.cc", 1, 1});
  EXPECT_EQ(after, 0);
  EXPECT_EQ(result, std::optional<std::string>(
                        "assertion failed: first\nassertion failed: second"));
}

TEST(NonFatal, APassingBodyHasNoFailure) {
  EXPECT_EQ(runner::run_test_body([] { runner::verify_eq(1, 1); }, {}),
            std::nullopt);
}

TEST(NonFatal, OutsideARegisteredTestTheyEndTheCaller) {
  // No test records them: ending the caller is the only way not to lose
  // the failure.
  EXPECT_EQ(failure_of([] { runner::verify_eq(1, 2); }),
            "assertion `left == right` failed\n  left: 1\n right: 2");
}

TEST(TestBody, AnEscapingExceptionIsReportedWithItsTypeAndMessage) {
  const CaptureReports reports;
  // The exception carries no position of its own, so the report shows the one handed in here,
  // 7:13.
  const runner::TestResult result = runner::run_test_body(
      [] { throw std::out_of_range("too big: 99"); }, {"t.cc", 7, 13});
  EXPECT_EQ(result,
            std::optional<std::string>(
                "uncaught exception of type `std::out_of_range`: too big: 99"));
  EXPECT_NE(reports.text().find(" panicked at t.cc:7:13:\nuncaught exception "
                                "of type `std::out_of_range`: too big: 99\n"),
            std::string::npos);
  EXPECT_EQ(runner::run_test_body([] { throw 42; }, {"t.cc", 7, 13}),
            std::optional<std::string>("uncaught exception of type `int`"));
}

// A skip is not a failure: run_test_body returns no result for it but lets TestSkipped out with
// its reason intact.
TEST(TestBody, ASkipPassesThroughToTheRunner) {
  try {
    (void)runner::run_test_body([] { runner::skip("no network"); }, {});
    // Reached when nothing was thrown; without it the test would pass even if the skip were
    // swallowed.
    ADD_FAILURE() << "the skip did not reach the runner";
  } catch (const runner::TestSkipped& skipped) {
    EXPECT_EQ(skipped.reason(), "no network");
  }
}

TEST(Threads, FailuresInAHelperThreadFailTheTestThatStartedIt) {
  const CaptureReports reports;
  const runner::TestResult result = runner::run_test_body(
      [] {
        std::thread fatal =
            runner::start_thread([] { runner::check_eq(1, 2, "in a worker"); });
        // Joining each thread before the next one starts fixes the order of the messages and has
        // them recorded before the body returns. The fatal check ends its own thread and not the
        // body, which goes on to start the others.
        fatal.join();
        std::thread soft =
            runner::start_thread([] { runner::verify(false, "soft"); });
        soft.join();
        std::thread throwing = runner::start_thread(
            [] { throw std::runtime_error("worker broke"); });
        throwing.join();
      },
      {"t.cc", 1, 1});
  EXPECT_EQ(result,
            std::optional<std::string>(
                "assertion `left == right` failed: in a worker\n  left: 1\n"
                " right: 2\n"
                "assertion failed: soft\n"
                "uncaught exception of type `std::runtime_error`: worker "
                "broke"));
  // What the threads reported went to the test's capture.
  EXPECT_NE(reports.text().find("worker broke"), std::string::npos);
}

}  // namespace
