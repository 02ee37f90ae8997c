// What the tool needs from the operating system beyond files: clocks, the
// process id, random numbers, its standard streams. OS-neutral;
// system_posix.cc implements it (a twin per operating system).
#ifndef VESK_SYSTEM_H_
#define VESK_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::sys {

// Nanoseconds since 1970-01-01 UTC.
std::uint64_t now_ns();

// The calendar parts of `seconds` since 1970-01-01 UTC; false when they do
// not fit.
bool utc_parts(std::int64_t seconds, std::tm* out);

long process_id();

// 64 random bits; without the kernel's generator, bits that are still
// unique within this process.
std::uint64_t random_u64();

// True when `fd` is a terminal.
bool is_terminal(int fd);

// Reads up to `size` bytes into `buffer`, retrying interruptions and waiting
// while a non-blocking `fd` has nothing yet. Returns the
// count (0 at the end), or -1 with *error set. On Windows a console is read
// as the text typed at it, in UTF-8 (platform/console_input.h); pipes and
// files give their bytes.
long read_some(int fd, char* buffer, std::size_t size, int* error);

// Which of the three standard streams the tool was started without.
struct ClosedStreams {
  bool in = false;
  bool out = false;
  bool err = false;
};

// The arguments after the program name. On Windows they are read from the
// UTF-16 command line and given as UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

// The value of environment variable `name`, if set (UTF-8 on Windows).
std::optional<std::string> env(std::string_view name);

// Prepares the process: files private to the user, a closed pipe reported as
// an error rather than a signal, and the slot of a standard stream the tool
// was started without filled with one that fails every transfer, so no file
// the tool opens later can take its number.
ClosedStreams prepare_process();

}  // namespace vesk::sys

#endif  // VESK_SYSTEM_H_
