#include <windows.h>

#include "platform/console.h"

namespace platform {

bool console_attributes_supported() noexcept {
  return true;
}

std::optional<std::uint16_t> stdout_console_attributes() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return std::nullopt;
  }
  return info.wAttributes;
}

void set_stdout_console_attributes(std::uint16_t attributes) noexcept {
  (void)::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE),
                                  attributes);
}

}  // namespace platform
