/*
 * Colours standard output by changing the console's text attributes instead of writing sequences.
 * A colour number becomes foreground bits, which replace those of the attributes read at creation;
 * reset writes these attributes back. Both flush first, because attributes apply to text as it
 * reaches the console.
 */
#include "runner/console/console_color_terminal.h"

#include <array>
#include <utility>

#include "platform/console.h"

namespace runner {
namespace {

constexpr std::uint16_t kForegroundBits = 0x0F;
constexpr std::uint16_t kIntensity = 0x08;

class StdoutConsole final : public ConsoleAttributes {
 public:
  std::optional<std::uint16_t> read() override {
    // Qualified, because the function of the same name in this namespace returns a console object,
    // not attributes.
    return platform::stdout_console_attributes();
  }
  void write(std::uint16_t attributes) override {
    platform::set_stdout_console_attributes(attributes);
  }
};

}  // namespace

std::unique_ptr<ConsoleAttributes> stdout_console_attributes() {
  return std::make_unique<StdoutConsole>();
}

std::optional<std::uint16_t> detail::console_foreground(int color) {
  // The console orders the colour bits blue, green, red; ANSI red, green,
  // blue.
  static constexpr std::array<std::uint16_t, 8> kConsoleOf = {0, 4, 2, 6,
                                                              1, 5, 3, 7};
  // Must precede the table access, as a negative number would give a negative index. Example: 11
  // picks entry 3, which is 6, and the intensity bit makes it 0x0E.
  if (color < 0 || color > 15) return std::nullopt;
  const auto bits = kConsoleOf[static_cast<std::size_t>(color % 8)];
  return static_cast<std::uint16_t>(color >= 8 ? bits | kIntensity : bits);
}

ConsoleColorTerminal::ConsoleColorTerminal(
    Output& out, std::unique_ptr<ConsoleAttributes> console)
    : out_(out),
      console_(std::move(console)),
      default_attributes_(
          console_->read().value_or(kDefaultConsoleAttributes)) {}

IoStatus ConsoleColorTerminal::set_foreground(int color) {
  if (IoStatus status = out_.flush(); !status.ok()) return status;
  const std::optional<std::uint16_t> foreground =
      detail::console_foreground(color);
  if (!foreground.has_value()) return {};
  // Built from the defaults, not the current attributes, so colours do not mix: 0x1E with red
  // gives 0x10 | 0x04 = 0x14.
  console_->write(static_cast<std::uint16_t>(
      (default_attributes_ & ~kForegroundBits) | *foreground));
  return {};
}

IoStatus ConsoleColorTerminal::reset() {
  // The defaults come back even when the text failed: the console must not
  // stay coloured.
  IoStatus status = out_.flush();
  console_->write(default_attributes_);
  return status;
}

}  // namespace runner
