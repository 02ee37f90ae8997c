// The message file: a small self-describing text header followed by the body.
//
//   vesk-message 1\n
//   id: <message id>\n
//   sender: <sender id>\n
//   time: <nanoseconds since 1970-01-01 UTC>\n
//   length: <body length in bytes>\n
//   crc32: <8 lowercase hex digits>\n
//   \n
//   <body>
//
// The checksum is the CRC-32 of the header lines above it followed by the
// body. A reader accepts a file only when every line is exactly in this form
// and the body has exactly the stated length and the checksum matches.
#ifndef VESK_MESSAGE_H_
#define VESK_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The largest body `deliver` accepts: 1 MiB.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 20;

// Headers are short; a larger one means the file is not a message.
inline constexpr std::size_t kMaxHeaderBytes = 512;

struct Message {
  std::string id;
  std::string sender;
  std::uint64_t time_ns = 0;
  std::string body;
};

// The header for `message` (its id, sender and time) and `body`. The id and
// the sender must be valid ids.
std::string encode_header(const Message& message, std::string_view body);

// Header and body in one string.
std::string encode_message(const Message& message);

// Parses one whole message file. Never reads outside `file`; returns false
// with a short reason in *error for anything that does not check out.
[[nodiscard]] bool parse_message(std::string_view file, Message* out,
                                 std::string* error);

// CRC-32 (IEEE 802.3, reflected, as used by zip and PNG) of `first`
// followed by `second`.
std::uint32_t crc32(std::string_view first, std::string_view second = {});

}  // namespace vesk

#endif  // VESK_MESSAGE_H_
