/*
 * Reports whether file descriptor 1 is a terminal; a pipe or regular file gives false.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {

bool stdout_is_terminal() noexcept {
  return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace platform
