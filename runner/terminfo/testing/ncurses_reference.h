// The colour sequences that ncurses itself computes for a terminal name, the
// oracle of the differential test of our own description reader. Kept in a
// file of its own so the library's capability macros reach nothing else.
#ifndef RUNNER_TERMINFO_TESTING_NCURSES_REFERENCE_H_
#define RUNNER_TERMINFO_TESTING_NCURSES_REFERENCE_H_

#include <array>
#include <optional>
#include <ostream>
#include <string>

namespace runner::support {

// The colours the report uses, and the reset after a coloured word.
inline constexpr std::array<int, 3> kReportColors = {1, 2, 3};

// The capabilities colour reads, in this order.
inline constexpr std::array<const char*, 5> kColourCapabilities = {
    "setaf", "setab", "sgr0", "sgr", "op"};

// What a description gives colour: the capabilities as read, and the
// sequences written from them.
struct ColourSequences {
  bool accepted = false;  // a description was found and loaded
  int colors = -1;        // -1: absent or cancelled
  std::array<std::optional<std::string>, 5> capabilities;
  std::array<std::string, 3> foreground;  // for kReportColors; "" for none
  std::string reset;

  bool operator==(const ColourSequences&) const = default;
  bool same_capabilities(const ColourSequences& other) const {
    return accepted == other.accepted && colors == other.colors &&
           capabilities == other.capabilities;
  }
};

std::ostream& operator<<(std::ostream& os, const ColourSequences& s);

// Looks `name` up the library's way (setupterm, with the process's
// environment) and computes what our terminal must write: set-foreground
// (tiparm of "setaf", when "setaf" and "setab" exist and the colour is below
// "colors") and the reset (the first of "sgr0", "sgr", "op"; only "sgr" is
// expanded), each passed through tputs as the library's tools do.
ColourSequences ncurses_sequences(const std::string& name);

// The same in a child process, for damaged files, on which the library can
// corrupt its own heap: nothing when it crashed there.
std::optional<ColourSequences> isolated_ncurses_sequences(
    const std::string& name);

}  // namespace runner::support

#endif  // RUNNER_TERMINFO_TESTING_NCURSES_REFERENCE_H_
