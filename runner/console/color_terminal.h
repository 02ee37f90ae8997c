// The console output object of the pretty and terse reports: bytes, flushes
// and foreground colours; the lookup of the terminal's description, the
// colour strategies and the factory that picks one.
#ifndef RUNNER_CONSOLE_COLOR_TERMINAL_H_
#define RUNNER_CONSOLE_COLOR_TERMINAL_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "runner/io_error.h"
#include "runner/output.h"
#include "runner/terminfo/terminfo_reader.h"

namespace runner {

// Colour numbers of the standard ANSI numbering.
enum class Color {
  Red = 1,
  Green = 2,
  Yellow = 3
};

class ColorTerminal {
 public:
  virtual ~ColorTerminal() = default;
  [[nodiscard]] virtual IoStatus write(std::string_view bytes) = 0;
  [[nodiscard]] virtual IoStatus flush() = 0;
  [[nodiscard]] virtual IoStatus set_foreground(int color) = 0;
  [[nodiscard]] virtual IoStatus reset() = 0;
};

// The directories searched for descriptions, in order: $TERMINFO,
// ~/.terminfo, each entry of $TERMINFO_DIRS (an empty one meaning
// /usr/share/terminfo), then /etc/terminfo, /lib/terminfo and
// /usr/share/terminfo, as the reference terminal library searches them.
std::vector<std::string> terminfo_dirs(const platform::EnvReader& env);

// The description of `term` from the first of terminfo_dirs() that has a
// regular, well-formed one; nothing when there is none or the reference
// library would refuse the one found. Never waits on a file that is not a
// regular one.
std::optional<TermInfo> find_terminfo(std::string_view term,
                                      const platform::EnvReader& env);

// The built-in description of an 8-colour ANSI terminal.
TermInfo ansi_terminfo();

// Writes to `out`; colours from `info`, or no sequences at all without one.
class TerminfoTerminal final : public ColorTerminal {
 public:
  TerminfoTerminal(Output& out, std::optional<TermInfo> info)
      : out_(out), info_(std::move(info)) {}
  IoStatus write(std::string_view bytes) override { return out_.write(bytes); }
  IoStatus flush() override { return out_.flush(); }
  IoStatus set_foreground(int color) override;
  IoStatus reset() override;

 private:
  Output& out_;
  std::optional<TermInfo> info_;
};

// Picks the terminal once from TERM (and MSYSCON for the built-in ANSI
// description); without a description, the console's text attributes in a
// Windows build, and no colour at all on Linux. Without `colorize` nothing is
// looked up and no sequence is ever written.
std::unique_ptr<ColorTerminal> make_color_terminal(
    Output& out, const platform::EnvReader& env, bool colorize);

}  // namespace runner

#endif  // RUNNER_CONSOLE_COLOR_TERMINAL_H_
