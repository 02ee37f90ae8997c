// The colour strategy of a terminal with a description: the description's
// own sequences around the coloured words.
#ifndef RUNNER_CONSOLE_TERMINFO_TERMINAL_H_
#define RUNNER_CONSOLE_TERMINFO_TERMINAL_H_

#include <optional>
#include <string_view>
#include <utility>

#include "runner/console/color_terminal.h"
#include "runner/io_error.h"
#include "runner/output.h"
#include "runner/terminfo/terminfo_reader.h"

namespace runner {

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

}  // namespace runner

#endif  // RUNNER_CONSOLE_TERMINFO_TERMINAL_H_
