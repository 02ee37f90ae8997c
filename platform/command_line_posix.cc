/*
 * Copies argv into strings unchanged, stopping at argc or the first null entry.
 */
#include "platform/command_line.h"

namespace platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    args.emplace_back(argv[i]);
  return args;
}

}  // namespace platform
