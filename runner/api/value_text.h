// How checks write the values they compare: each kind of value in a form that
// tells two different values apart, and a customisation point for user types.
#ifndef RUNNER_API_VALUE_TEXT_H_
#define RUNNER_API_VALUE_TEXT_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runner/api/check.h"

namespace runner {

namespace value_text_detail {

std::string bool_text(bool value);
// 'a' (97); an escape for a control character: '\n' (10); the code alone for
// a character outside ASCII: U+00E9 (233).
std::string character_text(char32_t code);
// The shortest text that reads back as the same value: 0.1, 1e-300, nan.
std::string floating_text(double value);
std::string floating_text(long double value);
std::string pointer_text(const volatile void* pointer);
std::string unprintable_text(std::size_t size);

template <typename T>
concept Character = std::same_as<T, char> || std::same_as<T, signed char> ||
    std::same_as<T, unsigned char> || std::same_as<T, wchar_t> ||
    std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
    std::same_as<T, char32_t>;

template <typename T>
concept Textual =
    std::convertible_to<const T&, std::string_view> && !std::is_pointer_v<T> &&
    !std::same_as<T, std::nullptr_t>;

template <typename T>
concept CharPointer = std::is_pointer_v<T> &&
                      std::same_as < std::remove_cv_t<std::remove_pointer_t<T>>,
char > ;

// The customisation point: a `golden_text(const T&)` returning something
// convertible to std::string, found by argument-dependent lookup.
template <typename T>
concept HasGoldenText = requires(const T& value) {
  { golden_text(value) } -> std::convertible_to<std::string>;
};

template <typename T>
concept Streamable = requires(std::ostream& out, const T& value) {
  { out << value } -> std::convertible_to<std::ostream&>;
};

template <typename T>
concept Optional = requires(const T& value) {
  typename T::value_type;
  { value.has_value() } -> std::convertible_to<bool>;
  *value;
  requires std::same_as<T, std::optional<typename T::value_type>>;
};

template <typename T>
concept TupleLike = requires {
  std::tuple_size<T>::value;
}
&&!std::ranges::range<T>;

}  // namespace value_text_detail

// The text a failure report shows for `value`, chosen in this order: the
// type's own golden_text(value); bool as true/false; a character readably
// with its code; text quoted and escaped; integers in decimal; floating point
// with enough digits to tell two values apart; nullptr and pointers; the
// type's operator<<; optional as its value or nullopt; pairs and tuples as
// (a, b); ranges as [a, b] (nested); enumerations as their number; anything
// else as a placeholder naming its size.
template <typename T>
std::string value_text(const T& value) {
  namespace d = value_text_detail;
  if constexpr (d::HasGoldenText<T>) {
    return std::string(golden_text(value));
  } else if constexpr (std::same_as<T, bool>) {
    return d::bool_text(value);
  } else if constexpr (d::Character<T>) {
    if constexpr (std::is_signed_v<T>) {
      return d::character_text(
          static_cast<char32_t>(static_cast<std::make_unsigned_t<T>>(value)));
    } else {
      return d::character_text(static_cast<char32_t>(value));
    }
  } else if constexpr (std::same_as<T, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (std::same_as<T, std::nullopt_t>) {
    return "nullopt";
  } else if constexpr (d::CharPointer<T>) {
    if (value == nullptr) return "nullptr";
    return text_debug(value);
  } else if constexpr (d::Textual<T>) {
    return text_debug(std::string_view(value));
  } else if constexpr (std::integral<T>) {
    return std::to_string(value);
  } else if constexpr (std::floating_point<T>) {
    if constexpr (std::same_as<T, long double>) {
      return d::floating_text(value);
    } else {
      return d::floating_text(static_cast<double>(value));
    }
  } else if constexpr (std::is_pointer_v<T>) {
    return d::pointer_text(reinterpret_cast<const volatile void*>(value));
  } else if constexpr (d::Streamable<T>) {
    std::ostringstream out;
    out << value;
    return std::move(out).str();
  } else if constexpr (d::Optional<T>) {
    if (!value.has_value()) return "nullopt";
    return value_text(*value);
  } else if constexpr (d::TupleLike<T>) {
    return std::apply(
        [](const auto&... items) {
          std::string text = "(";
          bool first = true;
          ((text += first ? "" : ", ", first = false,
            text += value_text(items)),
           ...);
          return text + ")";
        },
        value);
  } else if constexpr (std::ranges::range<T>) {
    std::string text = "[";
    bool first = true;
    for (const auto& item : value) {
      if (!first) text += ", ";
      first = false;
      text += value_text(item);
    }
    return text + "]";
  } else if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<std::underlying_type_t<T>>(value));
  } else {
    return d::unprintable_text(sizeof(T));
  }
}

}  // namespace runner

#endif  // RUNNER_API_VALUE_TEXT_H_
