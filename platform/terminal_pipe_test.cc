#include "platform/terminal_pipe.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TerminalPipeTest, OnlyATerminalEmulatorsOutputPipeCounts) {
  const struct {
    const char* name;
    bool terminal;
  } kCases[] = {
      {"\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {"\\cygwin-e022582115c10879-pty3-to-master", true},
      // Its input end, other pipes and no name at all are no terminal.
      {"\\msys-1888ae32e00d56aa-pty0-from-master", false},
      {"\\msys-1888ae32e00d56aa-sigwait", false},
      {"\\Winsock2\\CatalogChangeListener-1a4-0", false},
      {"\\pty0-to-master", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_terminal_pipe_name(c.name), c.terminal);
  }
}

}  // namespace
}  // namespace platform
