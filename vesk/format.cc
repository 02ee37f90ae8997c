/*
 * Renders a message as a framed text block or as one line of JSON, and turns arbitrary bytes into
 * escaped text. Both kinds of escaping walk their input with sequence_at(), whose zero length
 * marks a byte that starts no well-formed UTF-8. The JSON path gathers plain runs and passes them
 * to textkit::json_escape(), while escape_text() decides sequence by sequence. Both message forms
 * take their time text from format_time(), and no state is kept between calls.
 */
#include "vesk/format.h"

#include <cstdio>
#include <ctime>

#include "vesk/system.h"

#include "text/json.h"
#include "text/utf8.h"

namespace vesk {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence starting at bytes[i], or 0
// when there is none. *code receives its code point.
std::size_t sequence_at(std::string_view bytes, std::size_t i,
                        std::uint32_t* code) {
  char32_t decoded = 0;
  const std::size_t length = textkit::decode_utf8(bytes, i, &decoded);
  *code = static_cast<std::uint32_t>(decoded);
  return length;
}

void append_hex_byte(std::string* out, unsigned char byte) {
  out->push_back(kHex[byte >> 4]);
  out->push_back(kHex[byte & 0xfU]);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) -> std::uint32_t {
    // Without the unsigned step a byte such as 0xff could sign-extend and overwrite its neighbours
    // in `v`.
    return static_cast<unsigned char>(bytes[k]);
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) {
      out.push_back(kAlphabet[(v >> shift) & 0x3FU]);
    }
  }
  std::size_t left = bytes.size() - i;
  if (left > 0) {
    // The missing bytes count as zero bits and `=` fills the group to four: "a\xff" becomes
    // 0x61ff00, whose sextets 24, 31 and 60 give "Yf8=".
    std::uint32_t v = at(i) << 16;
    if (left == 2) v |= at(i + 1) << 8;
    out.push_back(kAlphabet[(v >> 18) & 0x3FU]);
    out.push_back(kAlphabet[(v >> 12) & 0x3FU]);
    out.push_back(left == 2 ? kAlphabet[(v >> 6) & 0x3FU] : '=');
    out.push_back('=');
  }
  return out;
}

// Each byte that is not part of valid UTF-8 becomes one U+FFFD; besides
// what JSON requires, DEL and the C1 controls are escaped too, so that no
// line holds a raw control character.
void append_json_string(std::string* out, std::string_view bytes) {
  out->push_back('"');
  std::size_t plain = 0;  // Start of the text not yet written.
  auto flush = [&](std::size_t end) {
    out->append(textkit::json_escape(bytes.substr(plain, end - plain),
                                     textkit::JsonDel::Escape));
  };
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t code = 0;
    const std::size_t length = sequence_at(bytes, i, &code);
    // Only C1 controls and invalid bytes interrupt a run. Quotes, backslashes, C0 and DEL stay in
    // it, because json_escape() handles them at the next flush.
    if (length != 0 && (code < 0x80 || code > 0x9F)) {
      i += length;
      continue;
    }
    flush(i);
    if (length == 0) {
      out->append(textkit::kReplacementCharacter);
      // Stepping a single byte lets decoding resume at the very next one, which may start a valid
      // sequence.
      ++i;
    } else {
      out->append("\\u00");
      append_hex_byte(out, static_cast<unsigned char>(code));
      i += length;
    }
    plain = i;
  }
  flush(bytes.size());
  out->push_back('"');
}

}  // namespace

std::string format_time(std::uint64_t time_ns) {
  const auto seconds = static_cast<std::int64_t>(time_ns / 1000000000U);
  // Truncated, not rounded: 1797308860718965133 gives 718.
  const auto millis = static_cast<unsigned>(time_ns / 1000000U % 1000U);
  std::tm parts{};
  char text[64];
  // A time that cannot be split or printed falls back to the raw count, so the result is never
  // empty.
  if (!sys::utc_parts(seconds, &parts) ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts) == 0) {
    return "@" + std::to_string(time_ns) + "ns";
  }
  char millis_text[8];
  std::snprintf(millis_text, sizeof millis_text, ".%03uZ", millis);
  return std::string(text) + millis_text;
}

namespace {

// Writes `bytes` with controls and invalid UTF-8 escaped; `keep_layout`
// keeps line feed and tab, `escape_backslash` doubles the backslash.
std::string escape_text(std::string_view bytes, bool keep_layout,
                        bool escape_backslash) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t code = 0;
    std::size_t length = sequence_at(bytes, i, &code);
    const bool layout = code == '\n' || code == '\t';
    // C0 and DEL are one byte long, so they share the single-byte step with invalid input.
    if (length == 0 || (code < 0x20 && !(keep_layout && layout)) ||
        code == 0x7F) {
      out.append("\\x");
      append_hex_byte(&out, static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (code >= 0x80 && code <= 0x9F) {
      out.append("\\u{");
      append_hex_byte(&out, static_cast<unsigned char>(code));
      out.push_back('}');
    } else if (code == '\\' && escape_backslash) {
      out.append("\\\\");
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string escape_for_terminal(std::string_view bytes) {
  return escape_text(bytes, true, true);
}

std::string escape_controls(std::string_view text) {
  return escape_text(text, false, false);
}

std::string frame_message(const Message& message, bool for_terminal) {
  // The length counts raw body bytes even when escaping lengthens the text: "hi\x1b" counts 3 but
  // shows six characters.
  std::string out = "--- vesk message " + message.id +
                    "\nfrom: " + message.sender +
                    "\ntime: " + format_time(message.time_ns) +
                    "\nbytes: " + std::to_string(message.body.size()) + "\n\n";
  out += for_terminal ? escape_for_terminal(message.body) : message.body;
  out += "\n--- end " + message.id + "\n";
  return out;
}

std::string json_message(const Message& message) {
  std::string out = "{\"id\":";
  append_json_string(&out, message.id);
  out += ",\"sender\":";
  append_json_string(&out, message.sender);
  out += ",\"time\":";
  append_json_string(&out, format_time(message.time_ns));
  out += ",\"time_ns\":" + std::to_string(message.time_ns);
  out += ",\"bytes\":" + std::to_string(message.body.size());
  out += ",\"body\":";
  append_json_string(&out, message.body);
  if (!textkit::is_valid_utf8(message.body)) {
    // U+FFFD hides which byte it replaced, so only this field can restore such a body.
    out += ",\"body_base64\":\"" + base64(message.body) + "\"";
  }
  out += "}\n";
  return out;
}

}  // namespace vesk
