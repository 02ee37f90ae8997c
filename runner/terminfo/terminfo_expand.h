// The expander of parameterized capability strings of terminal descriptions
// (the "%p1%d" language), as used to write colour sequences.
#ifndef RUNNER_TERMINFO_TERMINFO_EXPAND_H_
#define RUNNER_TERMINFO_TERMINFO_EXPAND_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runner {

// Expands a parameterized capability with up to nine integer parameters
// (missing ones are 0). Nothing when the string is malformed or its expansion
// runs past the fixed bounds of stack and output.
std::optional<std::string> expand_capability(std::string_view capability,
                                             std::span<const int> params);

// A capability that takes no parameters ("sgr0", "op"), written the way the
// reference terminal tools write it: as it is, "%" included, less the delay
// requests ("$<2>") that are no text for the screen.
std::string literal_capability(std::string_view capability);

}  // namespace runner

#endif  // RUNNER_TERMINFO_TERMINFO_EXPAND_H_
