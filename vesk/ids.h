// Names of perches and senders: what a valid id looks like.
#ifndef VESK_IDS_H_
#define VESK_IDS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::size_t kMaxIdBytes = 64;

// ASCII letters, digits, '.', '_' and '-', starting with a letter or digit,
// 1 to 64 bytes. Such an id is always a safe single path component.
bool is_valid_id(std::string_view id);

// The id as it may be shown in a message: printable ASCII kept, every other
// byte written as \xNN, cut after 80 bytes of input.
std::string printable_id(std::string_view id);

}  // namespace vesk

#endif  // VESK_IDS_H_
