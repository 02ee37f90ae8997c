#include "runner/console/color_terminal_factory.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/console.h"
#include "runner/console/console_color_terminal.h"
#include "runner/console/terminfo_terminal.h"
#include "runner/terminfo/terminfo_lookup.h"

namespace runner {

std::unique_ptr<ColorTerminal> make_color_terminal(
    Output& out, const platform::EnvReader& env, bool colorize) {
  std::optional<TermInfo> info;
  if (!colorize) {
    // Nothing is looked up: a description file that cannot be read (a FIFO
    // once hung the runner here) must not matter to an uncoloured report.
  } else if (const std::optional<std::string> term = env("TERM")) {
    info = find_terminfo(*term, env);
    if (!info.has_value() &&
        env("MSYSCON") == std::optional<std::string>("mintty.exe")) {
      info = ansi_terminfo();
    }
  }
  // Without a description, a Windows build treats standard output as a
  // console and colours through its text attributes; Linux writes no colour.
  if (colorize && !info.has_value() &&
      platform::console_attributes_supported()) {
    return std::make_unique<ConsoleColorTerminal>(out,
                                                  stdout_console_attributes());
  }
  return std::make_unique<TerminfoTerminal>(out, std::move(info));
}

}  // namespace runner
