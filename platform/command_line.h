// The process's command line as UTF-8 text.
#ifndef PLATFORM_COMMAND_LINE_H_
#define PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace platform {

// The program name and the arguments, in order. On Linux `argv` as it is; on
// Windows the UTF-16 command line (the C runtime's `argv` is in the ANSI code
// page), where an argument holding a lone surrogate comes out as invalid
// UTF-8 so that it is refused like bad bytes on Linux.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace platform

#endif  // PLATFORM_COMMAND_LINE_H_
