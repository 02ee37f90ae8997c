#include "runner/console/color_terminal.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "runner/console/testing/compiled_description.h"
#include "runner/output.h"

namespace runner {
namespace {

using test_support::compiled_description;
using test_support::ScopedTempDir;

TEST(ColorTerminal, TerminalWritesSequencesOnlyWithinTheDescription) {
  TermInfo info;
  ASSERT_TRUE(parse_terminfo(compiled_description(false, 8), &info));
  StringOutput out;
  TerminfoTerminal terminal(out, info);
  EXPECT_FALSE(terminal.set_foreground(1));
  EXPECT_FALSE(terminal.set_foreground(8));  // not below colors: nothing
  EXPECT_FALSE(terminal.reset());
  EXPECT_EQ(out.text(), "\x1b[31m\x1b[m");

  TermInfo no_setab = info;
  no_setab.strings.erase("setab");
  no_setab.strings.erase("sgr0");
  no_setab.strings.emplace("op", "\x1b[39;49m");
  StringOutput out2;
  TerminfoTerminal terminal2(out2, no_setab);
  EXPECT_FALSE(terminal2.set_foreground(1));
  EXPECT_FALSE(terminal2.reset());
  EXPECT_EQ(out2.text(), "\x1b[39;49m");
}

TEST(ColorTerminal, FactoryFindsTermInTerminfoDirOrFallsBack) {
  ScopedTempDir dir;
  std::filesystem::create_directories(dir.path() / "h");
  std::ofstream(dir.path() / "h" / "hand-term", std::ios::binary)
      << compiled_description(false, 8);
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
    StringOutput out;
    std::unique_ptr<ColorTerminal> terminal = make_color_terminal(out, env);
    EXPECT_FALSE(terminal->set_foreground(2));
    EXPECT_FALSE(terminal->write("ok"));
    EXPECT_FALSE(terminal->reset());
    EXPECT_EQ(out.text(), c.expected);
  }
}

TEST(ColorTerminal, ReadsTheSystemXterm256Description) {
  std::optional<TermInfo> info = find_terminfo(
      "xterm-256color", [](std::string_view) { return std::nullopt; });
  if (!info.has_value()) GTEST_SKIP() << "no xterm-256color description here";
  StringOutput out;
  TerminfoTerminal terminal(out, std::move(info));
  EXPECT_FALSE(terminal.set_foreground(1));
  EXPECT_FALSE(terminal.reset());
  EXPECT_EQ(out.text(), "\x1b[31m\x1b(B\x1b[m");
}

}  // namespace
}  // namespace runner
