// Picks the colour strategy of a console report: a terminal description,
// the Windows console's text attributes, or no colour.
#ifndef RUNNER_CONSOLE_COLOR_TERMINAL_FACTORY_H_
#define RUNNER_CONSOLE_COLOR_TERMINAL_FACTORY_H_

#include <memory>

#include "platform/env.h"
#include "runner/console/color_terminal.h"
#include "runner/output.h"

namespace runner {

// Picks the terminal once from TERM (and MSYSCON for the built-in ANSI
// description); without a description, the console's text attributes in a
// Windows build, and no colour at all on Linux. Without `colorize` nothing is
// looked up and no sequence is ever written.
std::unique_ptr<ColorTerminal> make_color_terminal(
    Output& out, const platform::EnvReader& env, bool colorize);

}  // namespace runner

#endif  // RUNNER_CONSOLE_COLOR_TERMINAL_FACTORY_H_
