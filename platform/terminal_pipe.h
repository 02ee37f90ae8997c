// The name by which a terminal emulator of the MSYS/Cygwin family (mintty)
// shows itself: its programs get a named pipe as their terminal, named
// "\msys-<id>-pty<n>-to-master" or "\cygwin-<id>-pty<n>-to-master" (the
// "-from-master" end is their input). Header-only and free of OS calls, so
// the tool shares it without linking the platform library.
#ifndef PLATFORM_TERMINAL_PIPE_H_
#define PLATFORM_TERMINAL_PIPE_H_

#include <string_view>

namespace platform {

// True for the name (as FileNameInfo gives it, UTF-8) of a terminal
// emulator's output pipe.
inline bool is_terminal_pipe_name(std::string_view name) {
  const auto has = [name](std::string_view part) {
    return name.find(part) != std::string_view::npos;
  };
  return (has("msys-") || has("cygwin-")) && has("-pty") && has("-to-master");
}

}  // namespace platform

#endif  // PLATFORM_TERMINAL_PIPE_H_
