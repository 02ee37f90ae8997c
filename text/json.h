// Escaping for the inside of a JSON string, shared by the JSON report, the
// golden suite's settings file and any program that writes JSON lines.
#ifndef TEXT_JSON_H_
#define TEXT_JSON_H_

#include <string>
#include <string_view>

namespace textkit {

// What becomes of DEL (U+007F), which JSON allows unescaped. The JSON report
// escapes it, so no line it writes holds a raw control character; the golden
// suite's settings.json keeps it raw, as the bytes of that file always have
// (both are fixed outputs, so neither may change).
enum class JsonDel {
  Escape,
  Keep
};

// `text` escaped for the inside of a JSON string: quote, backslash, the short
// forms \b \t \n \f \r, other C0 controls (and DEL when asked) as \u00xx in
// lowercase hex; every other byte unchanged. Callers that take outside bytes
// pass them through utf8_lossy first.
std::string json_escape(std::string_view text, JsonDel del);

}  // namespace textkit

#endif  // TEXT_JSON_H_
