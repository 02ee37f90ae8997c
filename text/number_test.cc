#include "text/number.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace textkit {
namespace {

TEST(ParseUnsigned, Values) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;  // empty: refused with `error`
    NumberError error;
  } const kCases[] = {
      {"0", 0, {}},
      {"7", 7, {}},
      {"+7", 7, {}},
      {"007", 7, {}},
      {"18446744073709551615", UINT64_MAX, {}},
      {"018446744073709551615", UINT64_MAX, {}},
      {"18446744073709551614", UINT64_MAX - 1, {}},
      // One above the largest, in the last digit and in an earlier one.
      {"18446744073709551616", std::nullopt, NumberError::TooLarge},
      {"18446744073709551620", std::nullopt, NumberError::TooLarge},
      {"99999999999999999999", std::nullopt, NumberError::TooLarge},
      {"184467440737095516150", std::nullopt, NumberError::TooLarge},
      {"", std::nullopt, NumberError::Empty},
      {"+", std::nullopt, NumberError::InvalidDigit},
      {"++1", std::nullopt, NumberError::InvalidDigit},
      {"-1", std::nullopt, NumberError::InvalidDigit},
      {" 1", std::nullopt, NumberError::InvalidDigit},
      {"1 ", std::nullopt, NumberError::InvalidDigit},
      {"2x", std::nullopt, NumberError::InvalidDigit},
      {"1/", std::nullopt, NumberError::InvalidDigit},
      {"1:", std::nullopt, NumberError::InvalidDigit},
      {"0x10", std::nullopt, NumberError::InvalidDigit},
      {std::string_view("1\0", 2), std::nullopt, NumberError::InvalidDigit},
      // The first fault from the left decides: a bad digit before the
      // overflow, and an overflow before a bad digit.
      {"1x99999999999999999999", std::nullopt, NumberError::InvalidDigit},
      {"99999999999999999999x", std::nullopt, NumberError::TooLarge},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text));
    std::uint64_t value = 12345;
    // Unlike the expected reason, so that a reason left unset shows.
    NumberError error = c.error == NumberError::Empty ? NumberError::TooLarge
                                                      : NumberError::Empty;
    const bool ok = parse_unsigned(c.text, &value, &error);
    ASSERT_EQ(ok, c.value.has_value());
    if (ok) {
      EXPECT_EQ(value, *c.value);
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(value, 12345u) << "a refused text leaves the value alone";
    }
  }
}

}  // namespace
}  // namespace textkit
