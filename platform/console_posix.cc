/*
 * Reports console attributes as unsupported, gives no current value and ignores requests to set
 * one.
 */
#include "platform/console.h"

namespace platform {

bool console_attributes_supported() noexcept {
  return false;
}

std::optional<std::uint16_t> stdout_console_attributes() noexcept {
  return std::nullopt;
}

void set_stdout_console_attributes(std::uint16_t /*attributes*/) noexcept {}

}  // namespace platform
