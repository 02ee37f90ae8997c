// The command line of the vesk tool: parsing, the commands, their markers and
// exit statuses. main() only hands the process's own streams in.
#ifndef VESK_COMMANDS_H_
#define VESK_COMMANDS_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/loft.h"

namespace vesk {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// `deliver` could neither make its message durable nor take it back.
inline constexpr int kExitUncertain = 3;

using EnvReader = std::function<std::optional<std::string>(std::string_view)>;

// What a command runs against: the environment, its three streams and the
// writer for message files.
struct Io {
  EnvReader env;
  int in_fd = 0;
  int out_fd = 1;
  int err_fd = 2;
  // The tool was started with its standard input closed.
  bool in_closed = false;
  WriteFn write_message = write_all;
};

// Runs one command; `args` excludes the program name. Returns the exit
// status. `live` returns only once the listener has been stopped.
int run(const std::vector<std::string>& args, const Io& io);

// The usage text (contains "Usage:").
std::string_view usage_text();

}  // namespace vesk

#endif  // VESK_COMMANDS_H_
