/*
 * Sends the description's colour and reset sequences to the output; without a description, or when
 * it yields no sequence, nothing is written and the call still succeeds, so callers need no
 * special case.
 */
#include "runner/console/terminfo_terminal.h"

#include <optional>
#include <string>

#include "runner/terminfo/terminfo_lookup.h"

namespace runner {

IoStatus TerminfoTerminal::set_foreground(int color) {
  if (!info_.has_value()) return {};
  const std::optional<std::string> sequence =
      foreground_sequence(*info_, color);
  if (!sequence.has_value()) return {};
  return out_.write(*sequence);
}

IoStatus TerminfoTerminal::reset() {
  if (!info_.has_value()) return {};
  const std::optional<std::string> sequence = reset_sequence(*info_);
  if (!sequence.has_value()) return {};
  return out_.write(*sequence);
}

}  // namespace runner
