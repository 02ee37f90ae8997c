// How messages and perches are shown to people and to programs.
//
// A framed block (the default output of `live` and `recv`):
//
//   --- vesk message <id>
//   from: <sender>
//   time: <UTC time, e.g. 2026-12-15T04:20:32.123Z>
//   bytes: <body length>
//
//   <exactly that many body bytes>
//   --- end <id>
//
// With --json, one object per line instead:
//   {"id":"...","sender":"...","time":"...","time_ns":N,"bytes":N,"body":"..."}
// where "body" is the body as text (invalid UTF-8 replaced by U+FFFD) and,
// only when the body is not valid UTF-8, "body_base64" holds the exact bytes.
// Strings never hold a raw control character: C0, DEL and C1 are written as
// \uXXXX (or the short escapes), so the line is safe on a terminal too.
#ifndef VESK_FORMAT_H_
#define VESK_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk/message.h"

namespace vesk {

// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string format_time(std::uint64_t time_ns);

// The body made safe for a terminal: control characters (C0 other than line
// feed and tab, DEL, C1), bytes that are not valid UTF-8 and the backslash
// are written as escapes (\xNN, \u{NN}, \\); everything else is kept.
std::string escape_for_terminal(std::string_view bytes);

// `text` made safe for one line of a message to people: every control
// character (C0 including line feed and tab, DEL, C1) and every byte that is
// not valid UTF-8 is written as \xNN or \u{NN}; everything else, the
// backslash included, is kept.
std::string escape_controls(std::string_view text);

// The framed block for `message`; with `for_terminal` the body is escaped.
std::string frame_message(const Message& message, bool for_terminal);

// The one-line JSON object for `message`, with its line feed.
std::string json_message(const Message& message);

}  // namespace vesk

#endif  // VESK_FORMAT_H_
