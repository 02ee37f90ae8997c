// Terminal detection.
#ifndef PLATFORM_TERMINAL_H_
#define PLATFORM_TERMINAL_H_

namespace platform {

// True when standard output is an interactive terminal.
bool stdout_is_terminal() noexcept;

}  // namespace platform

#endif  // PLATFORM_TERMINAL_H_
