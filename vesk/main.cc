// The vesk tool: durable local message passing between the programs of one
// user. All logic is in vesk_lib; this hands it the process's own streams.
#include <cstdlib>
#include <string>
#include <vector>

#include "vesk/commands.h"
#include "vesk/system.h"

int main(int argc, char** argv) {
  const vesk::sys::ClosedStreams closed = vesk::sys::prepare_process();
  vesk::Io io;
  io.in_closed = closed.in;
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
