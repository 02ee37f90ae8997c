/*
 * Builds the texts that failed checks show and holds the parts of the checks that need no
 * templates. Values and exceptions are turned into strings; near_failure combines such strings
 * into a whole report or returns nothing, and check_near and verify_near hand that report to
 * check_failed with the mode that ends the test or lets it go on. caught_exception_text and
 * pass_through_test_control rethrow the exception being handled, so they have to be called inside
 * a handler; elsewhere the bare throw would terminate the program.
 */
#include "runner/api/checks.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include <cxxabi.h>

#include "runner/api/check.h"

namespace runner {

namespace value_text_detail {

std::string bool_text(bool value) {
  return value ? "true" : "false";
}

std::string character_text(char32_t code) {
  const std::string number = std::to_string(static_cast<std::uint32_t>(code));
  if (code >= 0x80) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "U+";
    // Six digits hold the largest code point, 10FFFF. For 0xE9 the shifts run 12, 8, 4, 0 and give
    // U+00E9; 0x1F600 starts at shift 20 and gives U+01F600.
    const int digits = code > 0xFFFF ? 6 : 4;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
      text += kHex[(code >> shift) & 0xFU];
    }
    return text + " (" + number + ")";
  }
  std::string quoted = text_debug(std::string(1, static_cast<char>(code)));
  // The text form quotes with "; a character is shown with '.
  quoted = quoted.substr(1, quoted.size() - 2);
  // Swapping the quotes swaps which of them needs a backslash: " loses the one text_debug gave it,
  // ' gains one.
  if (quoted == "\\\"") quoted = "\"";
  if (quoted == "'") quoted = "\\'";
  return "'" + quoted + "' (" + number + ")";
}

// Without a precision, to_chars writes the shortest digits that read back as the same value, so
// 0.1 + 0.2 stays distinct from 0.3. It adds no terminating null; result.ptr marks the end.
std::string floating_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string floating_text(long double value) {
  char buffer[128];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string pointer_text(const volatile void* pointer) {
  if (pointer == nullptr) return "nullptr";
  char buffer[32] = {'0', 'x'};
  const auto address = reinterpret_cast<std::uintptr_t>(pointer);
  const auto result =
      std::to_chars(buffer + 2, buffer + sizeof buffer, address, 16);
  return std::string(buffer, result.ptr);
}

std::string unprintable_text(std::size_t size) {
  return "{a value of " + std::to_string(size) + " bytes without a text form}";
}

}  // namespace value_text_detail

namespace check_detail {

std::string_view op_expression(Op op) {
  switch (op) {
    case Op::Eq:
      return "left == right";
    case Op::Ne:
      return "left != right";
    case Op::Lt:
      return "left < right";
    case Op::Le:
      return "left <= right";
    case Op::Gt:
      return "left > right";
    case Op::Ge:
      return "left >= right";
  }
  return "left ? right";
}

namespace {

// What check_near reports; empty when the two are near enough.
std::optional<std::string> near_failure(
    double actual, double expected, Tolerance tolerance,
    std::optional<std::string_view> message) {
  // Equal infinities are near; a NaN is near nothing, and an infinity only
  // to itself, whatever the tolerance.
  if (actual == expected) return std::nullopt;
  const double difference = std::fabs(actual - expected);
  double limit = tolerance.amount;
  if (tolerance.relative) {
    // Relative 0.05 between 100 and 110 allows 0.05 * 110 = 5.5.
    limit *= std::fmax(std::fabs(actual), std::fabs(expected));
  }
  // A NaN difference fails the comparison; isfinite turns away inf against -inf, whose infinite
  // difference an infinite limit would accept.
  if (difference <= limit && std::isfinite(difference)) return std::nullopt;
  using value_text_detail::floating_text;
  std::string text =
      comparison_text("|left - right| <= tolerance", message,
                      floating_text(actual), floating_text(expected));
  text += "\n  diff: " + floating_text(difference);
  text += "\n tolerance: " + floating_text(limit);
  if (tolerance.relative) {
    text += " (relative " + floating_text(tolerance.amount) + ")";
  }
  return text;
}

}  // namespace

std::string type_name(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, hence std::free as the deleter.
  const std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  if (status == 0 && readable) return readable.get();
  return type.name();
}

std::string caught_exception_text() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  // Appended piece by piece: `"`" + name` inserts into the temporary name,
  // which g++ 12 at -O2 warns about (-Wrestrict) although nothing overlaps.
  std::string text = "`";
  text += type != nullptr ? type_name(*type) : "unknown";
  text += '`';
  // Rethrowing lets the handlers sort the exception by type. An int reaches the last one and
  // leaves just `int` in the text.
  try {
    throw;
  } catch (const std::exception& error) {
    text += ": ";
    text += error.what();
  } catch (const std::string& message) {
    text += ": " + message;
  } catch (const char* message) {
    if (message != nullptr) text += std::string(": ") + message;
  } catch (...) {
  }
  return text;
}

// Any other exception is swallowed here, yet it stays the current one of the caller's handler, so
// the caller can still inspect it afterwards.
void pass_through_test_control() {
  try {
    throw;
  } catch (const TestFailure&) {
    throw;
  } catch (const TestSkipped&) {
    throw;
  } catch (...) {
  }
}

}  // namespace check_detail

void check_near(double actual, double expected, Tolerance tolerance,
                std::optional<std::string_view> message,
                SourcePosition position) {
  if (auto failure =
          check_detail::near_failure(actual, expected, tolerance, message)) {
    check_failed(std::move(*failure), OnFailure::EndTest, position);
  }
}

void verify_near(double actual, double expected, Tolerance tolerance,
                 std::optional<std::string_view> message,
                 SourcePosition position) {
  if (auto failure =
          check_detail::near_failure(actual, expected, tolerance, message)) {
    check_failed(std::move(*failure), OnFailure::KeepGoing, position);
  }
}

void skip(std::string reason) {
  throw TestSkipped(std::move(reason));
}

}  // namespace runner
