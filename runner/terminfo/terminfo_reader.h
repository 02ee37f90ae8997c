// The reader of compiled terminal descriptions: the few capabilities that
// colouring the report needs, taken from the binary file format.
#ifndef RUNNER_TERMINFO_TERMINFO_READER_H_
#define RUNNER_TERMINFO_TERMINFO_READER_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

// The capabilities colour needs from a compiled terminal description.
struct TermInfo {
  // Absent when the description has no number or cancels it; any other
  // value, negative ones included, as written.
  std::optional<int> colors;
  // The description says it stands for no terminal in particular ("gn").
  bool generic = false;
  // By capability name: "setaf", "setab", "sgr0", "sgr", "op", and "clear",
  // "cup", "cud1", "home" that tell a usable generic description.
  std::map<std::string, std::string, std::less<>> strings;
};

// Reads a compiled description (16-bit or 32-bit number format), holding it
// to the same size, offset and length rules as the reference terminal
// library: what that library refuses, this refuses. Like that library it
// looks at the first kMaxDescriptionRead bytes only.
[[nodiscard]] bool parse_terminfo(std::string_view bytes, TermInfo* info);

// How much of a description file is read at most.
inline constexpr std::size_t kMaxDescriptionRead = 32768;

}  // namespace runner

#endif  // RUNNER_TERMINFO_TERMINFO_READER_H_
