// The reader of compiled terminal descriptions: the few capabilities that
// colouring the report needs, taken from the binary file format.
#ifndef RUNNER_CONSOLE_TERMINFO_READER_H_
#define RUNNER_CONSOLE_TERMINFO_READER_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// The capabilities colour needs from a compiled terminal description.
struct TermInfo {
  std::optional<int> colors;
  // By capability name: "setaf", "setab", "sgr0", "sgr", "op".
  std::map<std::string, std::string, std::less<>> strings;
};

// Reads a compiled description (16-bit or 32-bit number format). Returns false
// for anything malformed or truncated.
[[nodiscard]] bool parse_terminfo(std::string_view bytes, TermInfo* info);

}  // namespace runner

#endif  // RUNNER_CONSOLE_TERMINFO_READER_H_
