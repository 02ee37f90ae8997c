// The text toolkit on arbitrary bytes: lossy UTF-8 decoding is valid
// and idempotent, a JSON-escaped string always parses back to the decoded
// text, and the JUnit CDATA fragment is well-formed XML that carries the
// decoded text (with XML-forbidden characters as U+FFFD).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/json.h"
#include "text/utf8.h"
#include "text/xml.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// One code point from the front of `text` (well-formed UTF-8 assumed
// checked by the caller); advances `text`.
char32_t take_code_point(std::string_view* text) {
  const auto b0 = static_cast<unsigned char>((*text)[0]);
  const std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  char32_t c = n == 1 ? b0 : (b0 & (0x7Fu >> n));
  for (std::size_t k = 1; k < n; ++k) {
    c = (c << 6) | (static_cast<unsigned char>((*text)[k]) & 0x3Fu);
  }
  text->remove_prefix(n);
  return c;
}

void append_utf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Reads "\\uXXXX" from the front of `text` into *unit; advances `text`.
bool take_unicode_escape(std::string_view* text, char32_t* unit) {
  if (text->size() < 6 || !text->starts_with("\\u")) return false;
  *unit = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const char c = (*text)[k];
    const auto lower = static_cast<char>(c | 0x20);
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (lower >= 'a' && lower <= 'f') digit = lower - 'a' + 10;
    if (digit < 0) return false;
    *unit = *unit * 16 + static_cast<char32_t>(digit);
  }
  text->remove_prefix(6);
  return true;
}

// The value of one JSON string literal that makes up all of `json`, or
// nothing when it is not one (RFC 8259: no raw control characters, only the
// defined escapes, surrogate escapes in pairs).
std::optional<std::string> parse_json_string(std::string_view json) {
  static constexpr std::string_view kEscaped = "\"\\/bfnrt";
  static constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
    return std::nullopt;
  }
  std::string_view body = json.substr(1, json.size() - 2);
  std::string value;
  while (!body.empty()) {
    const char c = body.front();
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') return std::nullopt;
    if (c != '\\') {
      value.push_back(c);
      body.remove_prefix(1);
      continue;
    }
    if (body.size() < 2) return std::nullopt;
    if (const std::size_t at = kEscaped.find(body[1]);
        at != std::string_view::npos) {
      value.push_back(kMeaning[at]);
      body.remove_prefix(2);
      continue;
    }
    char32_t unit = 0;
    if (!take_unicode_escape(&body, &unit)) return std::nullopt;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (!take_unicode_escape(&body, &low) || low < 0xDC00 || low > 0xDFFF) {
        return std::nullopt;
      }
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(&value, unit);
  }
  return value;
}

bool xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character data of a fragment made only of CDATA sections and "&#xA;"
// references, or nothing when the fragment is not well-formed XML content of
// that shape.
std::optional<std::string> parse_cdata_fragment(std::string_view xml) {
  if (!textkit::is_valid_utf8(xml)) return std::nullopt;
  constexpr std::string_view kOpen = "<![CDATA[";
  constexpr std::string_view kClose = "]]>";
  constexpr std::string_view kLineFeed = "&#xA;";
  std::string text;
  while (!xml.empty()) {
    if (xml.starts_with(kLineFeed)) {
      text.push_back('\n');
      xml.remove_prefix(kLineFeed.size());
      continue;
    }
    if (!xml.starts_with(kOpen)) return std::nullopt;
    xml.remove_prefix(kOpen.size());
    const std::size_t close = xml.find(kClose);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view section = xml.substr(0, close);
    xml.remove_prefix(close + kClose.size());
    while (!section.empty()) {
      const std::string_view rest = section;
      if (!xml_char(take_code_point(&section))) return std::nullopt;
      text.append(rest.substr(0, rest.size() - section.size()));
    }
  }
  return text;
}

// What a CDATA fragment must carry for `lossy` (valid UTF-8).
std::string xml_text(std::string_view lossy) {
  std::string text;
  while (!lossy.empty()) {
    const std::string_view rest = lossy;
    const char32_t c = take_code_point(&lossy);
    if (xml_char(c)) {
      text.append(rest.substr(0, rest.size() - lossy.size()));
    } else {
      append_utf8(&text, 0xFFFD);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string lossy = textkit::utf8_lossy(bytes);
  require(textkit::is_valid_utf8(lossy));
  require(textkit::utf8_lossy(lossy) == lossy);
  if (textkit::is_valid_utf8(bytes)) require(lossy == bytes);
  // Every replaced subpart is at least one byte and becomes three.
  require(lossy.size() <= 3 * bytes.size());

  for (const textkit::JsonDel del :
       {textkit::JsonDel::Escape, textkit::JsonDel::Keep}) {
    require(parse_json_string("\"" + textkit::json_escape(lossy, del) + "\"") ==
            lossy);
  }

  require(parse_cdata_fragment(textkit::xml_cdata_text(bytes)) ==
          xml_text(lossy));
  return 0;
}
