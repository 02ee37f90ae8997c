// The text attributes of a Windows console on standard output: what the
// console colour path of the reports sets and restores.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <cstdint>
#include <optional>

namespace platform {

// True in a build whose standard output may be a console with text
// attributes (the Windows build); false on Linux, where colour comes only
// from terminal descriptions.
bool console_attributes_supported() noexcept;

// The current text attributes of standard output's console; nothing when
// standard output is no console or they cannot be read.
std::optional<std::uint16_t> stdout_console_attributes() noexcept;

// Sets the text attributes of standard output's console; errors are ignored
// (standard output may be no console at all).
void set_stdout_console_attributes(std::uint16_t attributes) noexcept;

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
