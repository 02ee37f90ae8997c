/*
 * Checks make_color_terminal with a fake environment and a RecordingOutput. The first test stores
 * a compiled description in a temporary directory and compares the bytes written when TERM is
 * found there, replaced by the built-in ANSI description, or not found at all. The second proves
 * that an uncoloured terminal asks the environment for nothing.
 */
#include "runner/console/color_terminal_factory.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "runner/output.h"
#include "runner/terminfo/testing/compiled_description.h"
#include "runner/testing/fake_outputs.h"

namespace runner {
namespace {

using platform::support::ScopedTempDir;
using support::compiled_description;

TEST(ColorTerminalFactory, FindsTermInTerminfoDirOrFallsBack) {
  ScopedTempDir dir;
  std::filesystem::create_directories(dir.path() / "h");
  // The stream is a temporary that closes at the end of this statement, so the description is
  // complete on disk before a case looks it up.
  std::ofstream(dir.path() / "h" / "hand-term", std::ios::binary)
      << compiled_description(false, 8);
  // The reset tells the two descriptions apart: the file's ends in "\x1b[m", the built-in one's in
  // "\x1b[0m". MSYSCON counts only once TERM is set, so the last case stays plain.
  struct Case {
    const char* term;
    const char* msyscon;
    const char* expected;
  } const kCases[] = {
      {"hand-term", nullptr, "\x1b[32mok\x1b[m"},
      {"no-such-term", "mintty.exe", "\x1b[32mok\x1b[0m"},
      {"no-such-term", nullptr, "ok"},
      {"../h/hand-term", nullptr, "ok"},
      {nullptr, "mintty.exe", "ok"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term != nullptr ? c.term : "(unset)");
    const platform::EnvReader env =
        [&](std::string_view name) -> std::optional<std::string> {
      if (name == "TERMINFO") return dir.path().string();
      if (name == "HOME") return dir.path().string();
      if (name == "TERM" && c.term != nullptr) return c.term;
      if (name == "MSYSCON" && c.msyscon != nullptr) return c.msyscon;
      return std::nullopt;
    };
    support::RecordingOutput out;
    std::unique_ptr<ColorTerminal> terminal =
        make_color_terminal(out, env, /*colorize=*/true);
    EXPECT_TRUE(terminal->set_foreground(2).ok());
    EXPECT_TRUE(terminal->write("ok").ok());
    EXPECT_TRUE(terminal->reset().ok());
    EXPECT_EQ(out.text(), c.expected);
  }
}

// Without colour nothing is looked up: not even TERM is read.
TEST(ColorTerminalFactory, LooksNothingUpWithoutColour) {
  // The lambda notes each name before it answers, so even a lookup whose result went unused would
  // show up here.
  std::vector<std::string> asked;
  const platform::EnvReader env =
      [&](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    return "xterm";
  };
  support::RecordingOutput out;
  std::unique_ptr<ColorTerminal> terminal =
      make_color_terminal(out, env, /*colorize=*/false);
  EXPECT_TRUE(terminal->set_foreground(1).ok());
  EXPECT_TRUE(terminal->reset().ok());
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace runner
