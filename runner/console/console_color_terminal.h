// The colour strategy of a Windows console: the console's text attributes,
// set around the coloured words, for a standard output that has no terminal
// description.
#ifndef RUNNER_CONSOLE_CONSOLE_COLOR_TERMINAL_H_
#define RUNNER_CONSOLE_CONSOLE_COLOR_TERMINAL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "runner/console/color_terminal.h"
#include "runner/io_error.h"
#include "runner/output.h"

namespace runner {

// The console behind standard output, as far as colour needs it; a seam, so
// tests hand in a fake console.
class ConsoleAttributes {
 public:
  virtual ~ConsoleAttributes() = default;
  // The current text attributes; nothing when they cannot be read.
  virtual std::optional<std::uint16_t> read() = 0;
  // Sets the text attributes; failures are ignored.
  virtual void write(std::uint16_t attributes) = 0;
};

// The real console of standard output (platform/console.h).
std::unique_ptr<ConsoleAttributes> stdout_console_attributes();

// Console text attributes in use when they cannot be read: white on black.
inline constexpr std::uint16_t kDefaultConsoleAttributes = 0x07;

// Exported for tests only.
namespace detail {

// The console's foreground bits for an ANSI colour number: black 0, red 4,
// green 2, yellow 6, blue 1, magenta 5, cyan 3, white 7; 8 to 15 add the
// intensity bit. Nothing for other numbers.
std::optional<std::uint16_t> console_foreground(int color);

}  // namespace detail

// Writes to `out` and colours through the console's text attributes. The
// default attributes are read once, at creation.
class ConsoleColorTerminal final : public ColorTerminal {
 public:
  ConsoleColorTerminal(Output& out, std::unique_ptr<ConsoleAttributes> console);
  IoStatus write(std::string_view bytes) override { return out_.write(bytes); }
  IoStatus flush() override { return out_.flush(); }
  // Flush the output first, so text written before keeps its colour (and
  // reaches the console before the attributes change); an error of that
  // text is returned, one of the attributes ignored, as colour is cosmetic.
  IoStatus set_foreground(int color) override;
  IoStatus reset() override;

 private:
  Output& out_;
  std::unique_ptr<ConsoleAttributes> console_;
  std::uint16_t default_attributes_;
};

}  // namespace runner

#endif  // RUNNER_CONSOLE_CONSOLE_COLOR_TERMINAL_H_
