// The vesk tool: durable local message passing between the programs of one
// user. All logic is in vesk_lib; this hands it the process's own streams.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "vesk/commands.h"

int main(int argc, char** argv) {
  // Everything we create is for this user alone, and a closed pipe is an
  // error to report, not a reason to die.
  ::umask(077);
  std::signal(SIGPIPE, SIG_IGN);
  vesk::Io io;
  io.env = [](std::string_view name) -> std::optional<std::string> {
    // The tool never starts threads, so nothing changes the environment.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vesk::run(args, io);
}
