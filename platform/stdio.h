// Raw writes to the process's standard output and standard error.
#ifndef PLATFORM_STDIO_H_
#define PLATFORM_STDIO_H_

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace platform {

enum class StdStream {
  Out,
  Err
};

// Writes all of `bytes` (retrying short writes and interrupted calls); a
// chunk up to the pipe's atomic size goes out in one system call. Returns
// false and fills *error on failure. SIGPIPE must be ignored by the caller
// for a closed pipe to come back as an error.
[[nodiscard]] bool write_all(StdStream stream, std::string_view bytes,
                             OsError* error);

// Reads standard input to its end, bytes unchanged. Returns false and fills
// *error when reading fails.
[[nodiscard]] bool read_all_stdin(std::string* bytes, OsError* error);

// Ignores SIGPIPE for the whole process, so writes to closed pipes fail with
// EPIPE instead of ending the process. runner_main calls it first thing.
void ignore_sigpipe() noexcept;

}  // namespace platform

#endif  // PLATFORM_STDIO_H_
