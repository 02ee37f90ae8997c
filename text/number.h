// Reading unsigned decimal numbers from text, with a reason when it fails.
#ifndef TEXT_NUMBER_H_
#define TEXT_NUMBER_H_

#include <cstdint>
#include <string_view>

namespace textkit {

enum class NumberError {
  Empty,         // no text at all
  InvalidDigit,  // a character other than one leading "+" and digits
  TooLarge,      // above 2^64-1
};

// An optional single leading "+", then one or more digits 0-9 and nothing
// else (no spaces), at most 2^64-1. Leading zeros are allowed. Sets *value,
// or *error with the first fault from the left when the text is not such a
// number.
[[nodiscard]] bool parse_unsigned(std::string_view text, std::uint64_t* value,
                                  NumberError* error);

}  // namespace textkit

#endif  // TEXT_NUMBER_H_
