#include "text/xml.h"

#include <cstddef>

#include "text/replace.h"
#include "text/utf8.h"

namespace textkit {
namespace {

// XML 1.0 forbids C0 controls other than tab, line feed and carriage return,
// and U+FFFE and U+FFFF; a reader rejects the whole document for one of them.
// `text` must be valid UTF-8. Calls `append` with runs of allowed text and
// with U+FFFD for each forbidden character.
template <typename Append>
void replace_forbidden(std::string_view text, Append&& append) {
  std::size_t plain_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
      length = 1;
    } else if (byte == 0xEF && text.substr(i, 2) == "\xEF\xBF" &&
               i + 2 < text.size() &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      length = 3;
    }
    if (length == 0) {
      ++i;
      continue;
    }
    append(text.substr(plain_start, i - plain_start));
    append(kReplacementCharacter);
    i += length;
    plain_start = i;
  }
  append(text.substr(plain_start));
}

}  // namespace

std::string xml_attribute_text(std::string_view bytes) {
  std::string escaped;
  replace_forbidden(utf8_lossy(bytes), [&](std::string_view piece) {
    for (const char c : piece) {
      switch (c) {
        case '&':
          escaped += "&amp;";
          break;
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        case '"':
          escaped += "&quot;";
          break;
        case '\n':
          escaped += "&#xA;";
          break;
        default:
          escaped += c;
          break;
      }
    }
  });
  return escaped;
}

std::string xml_cdata_text(std::string_view bytes) {
  std::string text;
  replace_forbidden(utf8_lossy(bytes),
                    [&](std::string_view piece) { text.append(piece); });
  text = replace_all(text, "]]>", "]]]]><![CDATA[>");
  text = replace_all(text, "<?", "<]]><![CDATA[?");
  // One section per line, joined by "&#xA;". Only the sections left empty
  // between two line feeds are dropped: removing every empty-looking
  // "<![CDATA[]]>" afterwards would also eat output that itself ends a line
  // with "<![CDATA[", and turn the line feed after it into text.
  std::string result;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const bool last = end == std::string_view::npos;
    if (!first) result += "&#xA;";
    if (first || last || !line.empty()) {
      result.append("<![CDATA[").append(line).append("]]>");
    }
    if (last) return result;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace textkit
