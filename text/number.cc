/*
 * Reads a decimal number digit by digit and writes *value only once the whole text has been
 * accepted.
 */
#include "text/number.h"

namespace textkit {

bool parse_unsigned(std::string_view text, std::uint64_t* value,
                    NumberError* error) {
  if (text.empty()) {
    *error = NumberError::Empty;
    return false;
  }
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) {
    *error = NumberError::InvalidDigit;
    return false;
  }
  // The first fault from the left decides the reason.
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      *error = NumberError::InvalidDigit;
      return false;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so nothing wraps: after 1844674407370955161 a 5 still fits and a
    // 6 is refused.
    if (result > (UINT64_MAX - digit) / 10) {
      *error = NumberError::TooLarge;
      return false;
    }
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

}  // namespace textkit
