/*
 * Writes and reads the text form of a message. Encoding puts out the header lines, runs the
 * checksum over them and the body, then adds the checksum line and a blank line. Parsing walks the
 * same lines in the same order through one shrinking view of the input; how far that view has
 * moved tells it where the checksummed lines end and where the body starts. The result is filled
 * only after the last check.
 */
#include "vesk/message.h"

#include <array>
#include <cassert>

#include "vesk/ids.h"

#include "text/number.h"

namespace vesk {
namespace {

constexpr std::string_view kMagicLine = "vesk-message 1";

// Entry i is what eight single-bit steps, low bit first, make of the byte i, so crc32 can take a
// whole byte per lookup. Entry 128 shifts down to 1 in seven steps and the eighth turns it into
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

std::string hex8(std::uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(8, '0');
  // The lowest four bits come off first, so the digits are filled in from the right: 0x2a gives
  // "0000002a".
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHex[value & 0xfU];
    value >>= 4;
  }
  return out;
}

// Takes one line (without its line feed) off the front of *rest.
bool take_line(std::string_view* rest, std::string_view* line) {
  std::size_t end = rest->find('\n');
  // Text without a closing line feed is not a line; both views stay as they were.
  if (end == std::string_view::npos) return false;
  *line = rest->substr(0, end);
  rest->remove_prefix(end + 1);
  return true;
}

// Takes the line "{key}: {value}" off the front of *rest.
bool take_field(std::string_view* rest, std::string_view key,
                std::string_view* value) {
  std::string_view line;
  if (!take_line(rest, &line)) return false;
  // The size test comes first so that both substr calls stay in range. An empty value passes here.
  // On a mismatch the line is already gone from *rest, so a caller cannot go on to try another
  // key.
  if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
      line.substr(key.size(), 2) != ": ") {
    return false;
  }
  *value = line.substr(key.size() + 2);
  return true;
}

// Canonical decimal: no sign, no leading zero, no overflow, so that a file
// that reads back is exactly the encoding of what it holds.
bool parse_decimal(std::string_view text, std::uint64_t* out) {
  // "0" itself passes; "01" and "+1" do not.
  if (text.empty() || text[0] == '+' || (text.size() > 1 && text[0] == '0')) {
    return false;
  }
  textkit::NumberError error{};
  return textkit::parse_unsigned(text, out, &error);
}

bool fail(std::string* error, std::string_view reason) {
  *error = std::string(reason);
  return false;
}

}  // namespace

std::uint32_t crc32(std::string_view first, std::string_view second) {
  // Starting from all ones makes leading zero bytes count. The state runs on from the first view
  // into the second, so ("ab", "c") and ("abc") give the same value.
  std::uint32_t c = 0xFFFFFFFFU;
  for (std::string_view bytes : {first, second}) {
    for (char ch : bytes) {
      c = kCrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xffU] ^ (c >> 8);
    }
  }
  return c ^ 0xFFFFFFFFU;
}

std::string encode_header(const Message& message, std::string_view body) {
  // parse_message applies the same test, so a file written with any other id could not be read
  // back.
  assert(is_valid_id(message.id) && is_valid_id(message.sender));
  std::string out;
  out.reserve(160);
  out.append(kMagicLine).append("\nid: ").append(message.id);
  out.append("\nsender: ").append(message.sender);
  out.append("\ntime: ").append(std::to_string(message.time_ns));
  out.append("\nlength: ").append(std::to_string(body.size()));
  out.append("\n");
  // Taken before the crc32 line is added, because the parser leaves that line out of its sum too.
  const std::uint32_t checksum = crc32(out, body);
  out.append("crc32: ").append(hex8(checksum)).append("\n\n");
  return out;
}

std::string encode_message(const Message& message) {
  return encode_header(message, message.body) + message.body;
}

bool parse_message(std::string_view file, Message* out, std::string* error) {
  // The whole header, blank line included, has to end within this view. The body is cut from
  // `file` instead, as it may be far longer.
  std::string_view rest = file.substr(0, kMaxHeaderBytes);
  std::string_view line;
  if (!take_line(&rest, &line) || line != kMagicLine) {
    return fail(error, "not a message file");
  }
  std::string_view id, sender, time, length, crc;
  if (!take_field(&rest, "id", &id) || !take_field(&rest, "sender", &sender) ||
      !take_field(&rest, "time", &time) ||
      !take_field(&rest, "length", &length)) {
    return fail(error, "damaged header");
  }
  // What the checksum covers besides the body: every line so far.
  const std::string_view checked =
      file.substr(0, static_cast<std::size_t>(rest.data() - file.data()));
  if (!take_field(&rest, "crc32", &crc) || !take_line(&rest, &line) ||
      !line.empty()) {
    return fail(error, "damaged header");
  }
  if (!is_valid_id(id)) return fail(error, "bad message id");
  if (!is_valid_id(sender)) return fail(error, "bad sender");
  std::uint64_t time_ns = 0;
  std::uint64_t body_length = 0;
  if (!parse_decimal(time, &time_ns)) return fail(error, "bad time");
  if (!parse_decimal(length, &body_length) || body_length > kMaxBodyBytes) {
    return fail(error, "bad length");
  }
  // `rest` is a view into the first kMaxHeaderBytes of `file`, so the header
  // ends at this offset in `file`.
  std::size_t header_size = static_cast<std::size_t>(rest.data() - file.data());
  // The header was found inside `file`, so the subtraction cannot wrap. Extra bytes after the body
  // fail here just as missing ones do.
  if (file.size() - header_size != body_length) {
    return fail(error, "length does not match the body");
  }
  std::string_view body = file.substr(header_size);
  // Compared as text, so the right number in uppercase digits is still refused.
  if (crc.size() != 8 || crc != hex8(crc32(checked, body))) {
    return fail(error, "checksum does not match");
  }
  // Nothing is stored before this point, so a failed parse leaves *out as it was. The strings are
  // copies and may outlive `file`.
  out->id = std::string(id);
  out->sender = std::string(sender);
  out->time_ns = time_ns;
  out->body = std::string(body);
  return true;
}

}  // namespace vesk
