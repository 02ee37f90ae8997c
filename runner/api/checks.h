// Checks of any comparable values, of expressions as written, of exceptions,
// in a fatal form (check_*: the test ends) and a non-fatal one (verify_*: the
// failure is recorded and the test goes on). runner/api/test.h describes them
// with examples.
#ifndef RUNNER_API_CHECKS_H_
#define RUNNER_API_CHECKS_H_

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "runner/api/check.h"
#include "runner/api/value_text.h"
#include "runner/failure_report.h"
#include "runner/test_types.h"

namespace runner {

enum class OnFailure : std::uint8_t {
  EndTest,    // write the failure report and end the test
  KeepGoing,  // write the failure report, record it, go on
};

// Reports a failed check raised at `position`. KeepGoing records the failure
// with the test the calling thread works for; on a thread that works for no
// registered test it ends the caller as EndTest does.
void check_failed(std::string message, OnFailure mode, SourcePosition position);

// Stops the test on the calling thread; it is reported as ignored with
// `reason` beside it in every report format.
[[noreturn]] void skip(std::string reason);

// A tolerance for check_near: absolute(d), or a plain number d, accepts
// |actual - expected| <= d; relative(r) accepts it within r times the larger
// magnitude of the two.
struct Tolerance {
  // NOLINTNEXTLINE(google-explicit-constructor): a number is the usual form.
  constexpr Tolerance(double absolute_amount) : amount(absolute_amount) {}
  constexpr Tolerance(double tolerance_amount, bool is_relative)
      : amount(tolerance_amount), relative(is_relative) {}
  double amount = 0;
  bool relative = false;
};
constexpr Tolerance absolute(double amount) {
  return {amount, false};
}
constexpr Tolerance relative(double amount) {
  return {amount, true};
}

namespace check_detail {

enum class Op : std::uint8_t {
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge
};

// Integers compared by value across signedness; bool and characters are
// compared as what they are.
template <typename T>
concept Number = std::integral<T> && !std::same_as<T, bool> &&
                 !value_text_detail::Character<T>;

template <typename T>
concept TextLike =
    value_text_detail::Textual<T> || value_text_detail::CharPointer<T>;

template <typename A, typename E>
concept BothText = TextLike<A> && TextLike<E>;

template <Op op, typename A, typename E>
concept HasOperator = (op == Op::Eq &&
                       requires(const A& a, const E& e) {
                         { a == e } -> std::convertible_to<bool>;
                       }) ||
                      (op == Op::Ne &&
                       requires(const A& a, const E& e) {
                         { a != e } -> std::convertible_to<bool>;
                       }) ||
                      (op == Op::Lt &&
                       requires(const A& a, const E& e) {
                         { a < e } -> std::convertible_to<bool>;
                       }) ||
                      (op == Op::Le &&
                       requires(const A& a, const E& e) {
                         { a <= e } -> std::convertible_to<bool>;
                       }) ||
                      (op == Op::Gt &&
                       requires(const A& a, const E& e) {
                         { a > e } -> std::convertible_to<bool>;
                       }) ||
                      (op == Op::Ge && requires(const A& a, const E& e) {
                        { a >= e } -> std::convertible_to<bool>;
                      });

template <Op op, typename A, typename E>
concept Comparable =
    (Number<A> && Number<E>) || BothText<A, E> || HasOperator<op, A, E>;

// Text as a view; a null character pointer is no text at all.
template <TextLike T>
std::optional<std::string_view> text_of(const T& value) {
  if constexpr (value_text_detail::CharPointer<T>) {
    if (value == nullptr) return std::nullopt;
  }
  return std::string_view(value);
}

template <Op op, typename L, typename R>
bool holds(const L& left, const R& right) {
  if constexpr (op == Op::Eq) return left == right;
  if constexpr (op == Op::Ne) return left != right;
  if constexpr (op == Op::Lt) return left < right;
  if constexpr (op == Op::Le) return left <= right;
  if constexpr (op == Op::Gt) return left > right;
  if constexpr (op == Op::Ge) return left >= right;
}

template <Op op, typename A, typename E>
bool compare(const A& actual, const E& expected) {
  // A plain constant: the compiler then says only this, not why each
  // alternative of the concept did not hold.
  constexpr bool kComparable = Comparable<op, A, E>;
  static_assert(kComparable,
                "these two types cannot be compared (A and E in the "
                "`required from` lines name them)");
  if constexpr (Number<A> && Number<E>) {
    if constexpr (op == Op::Eq) return std::cmp_equal(actual, expected);
    if constexpr (op == Op::Ne) return std::cmp_not_equal(actual, expected);
    if constexpr (op == Op::Lt) return std::cmp_less(actual, expected);
    if constexpr (op == Op::Le) return std::cmp_less_equal(actual, expected);
    if constexpr (op == Op::Gt) return std::cmp_greater(actual, expected);
    if constexpr (op == Op::Ge) return std::cmp_greater_equal(actual, expected);
  } else if constexpr (BothText<A, E>) {
    return holds<op>(text_of(actual), text_of(expected));
  } else if constexpr (Comparable<op, A, E>) {
    return static_cast<bool>(holds<op>(actual, expected));
  } else {
    return false;
  }
}

// "left == right", "left < right", ...
std::string_view op_expression(Op op);

template <Op op, typename A, typename E>
void compare_values(const A& actual, const E& expected,
                    std::optional<std::string_view> message, OnFailure mode,
                    SourcePosition position) {
  if (compare<op>(actual, expected)) return;
  check_failed(comparison_text(op_expression(op), message, value_text(actual),
                               value_text(expected)),
               mode, position);
}

// The readable name of a type: `std::out_of_range`.
std::string type_name(const std::type_info& type);
// Inside a handler: "`{type}`: {message}" of the exception being handled,
// or "`{type}`" when it carries no text.
std::string caught_exception_text();
// Rethrows the exception being handled when it is a check's failure or a
// skip: those are never what an exception check is about.
void pass_through_test_control();

// Fails unless `body` throws an Exception (any exception when void) whose
// message contains `contains` (when given).
template <typename Exception, typename Body>
void throws(Body& body, std::optional<std::string_view> contains,
            OnFailure mode, SourcePosition position) {
  std::string wanted = "an exception";
  if constexpr (!std::is_void_v<Exception>) {
    wanted += " of type `" + type_name(typeid(Exception)) + "`";
  }
  if (contains.has_value()) {
    wanted += " whose message contains " + text_debug(*contains);
  }
  std::string found;
  try {
    body();
    found = "nothing was thrown";
  } catch (...) {
    pass_through_test_control();
    const std::string caught = caught_exception_text();
    bool right_type = true;
    if constexpr (!std::is_void_v<Exception>) {
      try {
        throw;
      } catch (const Exception&) {
      } catch (...) {
        right_type = false;
      }
    }
    if (right_type && (!contains.has_value() ||
                       caught.find(*contains) != std::string::npos)) {
      return;
    }
    found = "caught " + caught;
  }
  check_failed("expected " + wanted + "; " + found, mode, position);
}

template <typename Body>
void does_not_throw(Body& body, OnFailure mode, SourcePosition position) {
  try {
    body();
  } catch (...) {
    pass_through_test_control();
    check_failed("expected no exception; caught " + caught_exception_text(),
                 mode, position);
  }
}

}  // namespace check_detail

// Equality of values of other kinds than the integers and text that
// check_eq of runner/api/check.h takes: bool, characters, floating point,
// enumerations, pointers, optional, pairs and tuples, ranges, user types.
template <typename A, typename E>
requires(!(
    std::integral<A> && std::integral<E> && check_detail::Number<A> &&
    check_detail::Number<
        E>)&&!(std::convertible_to<const A&, std::string_view> &&
               std::convertible_to<
                   const E&,
                   std::string_view>)) void check_eq(const A& actual,
                                                     const E& expected,
                                                     std::optional<
                                                         std::string_view>
                                                         message = std::nullopt,
                                                     SourcePosition position =
                                                         SourcePosition::
                                                             current()) {
  check_detail::compare_values<check_detail::Op::Eq>(
      actual, expected, message, OnFailure::EndTest, position);
}

#define GOLDEN_RUNNER_COMPARISON_(name, op, mode)                   \
  template <typename A, typename E>                                 \
  void name(const A& actual, const E& expected,                     \
            std::optional<std::string_view> message = std::nullopt, \
            SourcePosition position = SourcePosition::current()) {  \
    check_detail::compare_values<check_detail::Op::op>(             \
        actual, expected, message, mode, position);                 \
  }
GOLDEN_RUNNER_COMPARISON_(check_ne, Ne, OnFailure::EndTest)
GOLDEN_RUNNER_COMPARISON_(check_lt, Lt, OnFailure::EndTest)
GOLDEN_RUNNER_COMPARISON_(check_le, Le, OnFailure::EndTest)
GOLDEN_RUNNER_COMPARISON_(check_gt, Gt, OnFailure::EndTest)
GOLDEN_RUNNER_COMPARISON_(check_ge, Ge, OnFailure::EndTest)
GOLDEN_RUNNER_COMPARISON_(verify_eq, Eq, OnFailure::KeepGoing)
GOLDEN_RUNNER_COMPARISON_(verify_ne, Ne, OnFailure::KeepGoing)
GOLDEN_RUNNER_COMPARISON_(verify_lt, Lt, OnFailure::KeepGoing)
GOLDEN_RUNNER_COMPARISON_(verify_le, Le, OnFailure::KeepGoing)
GOLDEN_RUNNER_COMPARISON_(verify_gt, Gt, OnFailure::KeepGoing)
GOLDEN_RUNNER_COMPARISON_(verify_ge, Ge, OnFailure::KeepGoing)
#undef GOLDEN_RUNNER_COMPARISON_

// Checks that `actual` is within `tolerance` of `expected`; a failure shows
// both, their difference and the tolerance.
void check_near(double actual, double expected, Tolerance tolerance,
                std::optional<std::string_view> message = std::nullopt,
                SourcePosition position = SourcePosition::current());
void verify_near(double actual, double expected, Tolerance tolerance,
                 std::optional<std::string_view> message = std::nullopt,
                 SourcePosition position = SourcePosition::current());

// Non-fatal "assertion failed: {condition_text}".
inline void verify(bool condition, std::string_view condition_text,
                   SourcePosition position = SourcePosition::current()) {
  if (condition) return;
  check_failed("assertion failed: " + std::string(condition_text),
               OnFailure::KeepGoing, position);
}

// Exception checks: `body` is called; check_throws<T> wants a T (or a type
// derived from it), check_throws any exception, and a `contains` text must
// be part of the exception's message.
template <typename Exception = void, typename Body>
void check_throws(Body&& body,
                  std::optional<std::string_view> contains = std::nullopt,
                  SourcePosition position = SourcePosition::current()) {
  check_detail::throws<Exception>(body, contains, OnFailure::EndTest, position);
}
template <typename Exception = void, typename Body>
void verify_throws(Body&& body,
                   std::optional<std::string_view> contains = std::nullopt,
                   SourcePosition position = SourcePosition::current()) {
  check_detail::throws<Exception>(body, contains, OnFailure::KeepGoing,
                                  position);
}
template <typename Body>
void check_nothrow(Body&& body,
                   SourcePosition position = SourcePosition::current()) {
  check_detail::does_not_throw(body, OnFailure::EndTest, position);
}
template <typename Body>
void verify_nothrow(Body&& body,
                    SourcePosition position = SourcePosition::current()) {
  check_detail::does_not_throw(body, OnFailure::KeepGoing, position);
}

// The expression forms, GOLDEN_CHECK(a < b) and GOLDEN_VERIFY(a < b): the
// expression is split at its comparison so that both operands are shown.
namespace expression_detail {

template <typename L>
struct Operand {
  const L& value;
};

template <typename L, typename R>
struct Comparison {
  const L& left;
  const R& right;
  bool passed;
};

struct Start {
  template <typename L>
  Operand<L> operator<<(const L& value) const {
    return {value};
  }
};

#define GOLDEN_RUNNER_SPLIT_(symbol, op)                                     \
  template <typename L, typename R>                                          \
  Comparison<L, R> operator symbol(Operand<L> left, const R& right) {        \
    return {left.value, right,                                               \
            check_detail::compare<check_detail::Op::op>(left.value, right)}; \
  }
GOLDEN_RUNNER_SPLIT_(==, Eq)
GOLDEN_RUNNER_SPLIT_(!=, Ne)
GOLDEN_RUNNER_SPLIT_(<, Lt)
GOLDEN_RUNNER_SPLIT_(<=, Le)
GOLDEN_RUNNER_SPLIT_(>, Gt)
GOLDEN_RUNNER_SPLIT_(>=, Ge)
#undef GOLDEN_RUNNER_SPLIT_

template <typename R>
inline constexpr bool kNotCombined = false;

template <typename L, typename R>
void operator&&(Operand<L>, const R&) {
  static_assert(kNotCombined<R>,
                "put `a && b` in parentheses, or check each side apart");
}
template <typename L, typename R>
void operator||(Operand<L>, const R&) {
  static_assert(kNotCombined<R>,
                "put `a || b` in parentheses, or check each side apart");
}

template <typename L>
void evaluate(Operand<L> operand, std::string_view text, OnFailure mode,
              SourcePosition position) {
  if (static_cast<bool>(operand.value)) return;
  check_failed("assertion failed: " + std::string(text), mode, position);
}

template <typename L, typename R>
void evaluate(const Comparison<L, R>& comparison, std::string_view text,
              OnFailure mode, SourcePosition position) {
  if (comparison.passed) return;
  check_failed(comparison_text(text, std::nullopt, value_text(comparison.left),
                               value_text(comparison.right)),
               mode, position);
}

}  // namespace expression_detail

}  // namespace runner

#define GOLDEN_RUNNER_EXPRESSION_(mode, ...)                                   \
  ::runner::expression_detail::evaluate(                                       \
      ::runner::expression_detail::Start{} << __VA_ARGS__, #__VA_ARGS__, mode, \
      ::runner::SourcePosition::current())
#define GOLDEN_CHECK(...) \
  GOLDEN_RUNNER_EXPRESSION_(::runner::OnFailure::EndTest, __VA_ARGS__)
#define GOLDEN_VERIFY(...) \
  GOLDEN_RUNNER_EXPRESSION_(::runner::OnFailure::KeepGoing, __VA_ARGS__)

#endif  // RUNNER_API_CHECKS_H_
