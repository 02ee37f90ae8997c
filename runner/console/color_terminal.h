// The console output object of the pretty and terse reports: bytes, flushes
// and foreground colours. The strategies: terminfo_terminal.h and
// console_color_terminal.h; color_terminal_factory.h picks one.
#ifndef RUNNER_CONSOLE_COLOR_TERMINAL_H_
#define RUNNER_CONSOLE_COLOR_TERMINAL_H_

#include <string_view>

#include "runner/io_error.h"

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
  virtual IoStatus write(std::string_view bytes) = 0;
  virtual IoStatus flush() = 0;
  virtual IoStatus set_foreground(int color) = 0;
  virtual IoStatus reset() = 0;
};

}  // namespace runner

#endif  // RUNNER_CONSOLE_COLOR_TERMINAL_H_
