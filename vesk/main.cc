// The vesk tool: durable local message passing between the programs of one
// user. All logic is in vesk_lib; this hands it the process's own streams.
#include <string>
#include <vector>

#include "vesk/commands.h"
#include "vesk/system.h"

int main(int argc, char** argv) {
  const vesk::sys::ClosedStreams closed = vesk::sys::prepare_process();
  vesk::Io io;
  io.in_closed = closed.in;
  io.env = vesk::sys::env;
  return vesk::run(vesk::sys::arguments(argc, argv), io);
}
