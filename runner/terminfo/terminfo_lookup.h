// Finding a terminal's description where the reference terminal library
// finds it, and the colour sequences a description gives.
#ifndef RUNNER_TERMINFO_TERMINFO_LOOKUP_H_
#define RUNNER_TERMINFO_TERMINFO_LOOKUP_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "runner/terminfo/terminfo_reader.h"

namespace runner {

// Whether the search ends in the system's own folders (/etc/terminfo,
// /lib/terminfo, /usr/share/terminfo). On Windows those paths name folders
// at the root of the current drive, where any local user may create one, so
// a description planted there would be read as the user's.
enum class SystemDirs {
  Searched,
  Skipped
};

// SystemDirs::Skipped on Windows, SystemDirs::Searched elsewhere.
#ifdef _WIN32
inline constexpr SystemDirs kSystemDirs = SystemDirs::Skipped;
#else
inline constexpr SystemDirs kSystemDirs = SystemDirs::Searched;
#endif

// The directories searched for descriptions, in order: $TERMINFO,
// ~/.terminfo, each entry of $TERMINFO_DIRS (an empty one meaning
// /usr/share/terminfo), then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo, as the reference terminal library searches them.
// With SystemDirs::Skipped, neither the last three nor the system folder an
// empty entry stands for.
std::vector<std::string> terminfo_dirs(const platform::EnvReader& env,
                                       SystemDirs system = kSystemDirs);

// The description of `term` from the first of terminfo_dirs() that has a
// regular, well-formed one; nothing when there is none or the reference
// library would refuse the one found. Never waits on a file that is not a
// regular one.
std::optional<TermInfo> find_terminfo(std::string_view term,
                                      const platform::EnvReader& env);

// The built-in description of an 8-colour ANSI terminal.
TermInfo ansi_terminfo();

// The sequence that sets the foreground to `color`: "setaf" expanded, only
// for a colour below "colors" and where the description also has "setab".
// Nothing where the description has no such colour.
std::optional<std::string> foreground_sequence(const TermInfo& info, int color);

// The sequence that ends colouring: the first of "sgr0", "sgr" (expanded
// with all attributes off) and "op". Parameterless ones are written as they
// are, padding dropped. Nothing when there is none or "sgr" cannot be
// expanded.
std::optional<std::string> reset_sequence(const TermInfo& info);

}  // namespace runner

#endif  // RUNNER_TERMINFO_TERMINFO_LOOKUP_H_
