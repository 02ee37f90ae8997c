/*
 * Checks the bytes that TerminfoTerminal sends for a foreground colour and for a reset. The
 * descriptions come from three sources: compiled by hand, filled in as a map, and looked up on the
 * system. Each test puts a terminal over a RecordingOutput and compares the recorded text; where
 * no sequence is available, an ok status and no output are expected.
 */
#include "runner/console/terminfo_terminal.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "runner/output.h"
#include "runner/terminfo/terminfo_lookup.h"
#include "runner/terminfo/testing/compiled_description.h"
#include "runner/testing/fake_outputs.h"

namespace runner {
namespace {

using support::compiled_description;

TEST(TerminfoTerminal, TerminalWritesSequencesOnlyWithinTheDescription) {
  TermInfo info;
  ASSERT_TRUE(parse_terminfo(compiled_description(false, 8), &info));
  support::RecordingOutput out;
  TerminfoTerminal terminal(out, info);
  EXPECT_TRUE(terminal.set_foreground(1).ok());
  EXPECT_TRUE(terminal.set_foreground(8).ok());  // not below colors: nothing
  EXPECT_TRUE(terminal.reset().ok());
  EXPECT_EQ(out.text(), "\x1b[31m\x1b[m");

  // Without setab the foreground colour is held back although setaf is still there, and without
  // sgr0 the reset falls back to op. Only the bytes of op are therefore recorded.
  TermInfo no_setab = info;
  no_setab.strings.erase("setab");
  no_setab.strings.erase("sgr0");
  no_setab.strings.emplace("op", "\x1b[39;49m");
  support::RecordingOutput out2;
  TerminfoTerminal terminal2(out2, no_setab);
  EXPECT_TRUE(terminal2.set_foreground(1).ok());
  EXPECT_TRUE(terminal2.reset().ok());
  EXPECT_EQ(out2.text(), "\x1b[39;49m");
}

// Resets that take no parameters go out as they are, "%" and all, as the
// reference library's tools write them; "sgr" is expanded with all off.
TEST(TerminfoTerminal, ResetWritesParameterlessCapabilitiesAsTheyAre) {
  // Only the strings matter here, so colors stays unset. In the "sgr expanded" row the first
  // parameter is off, so the conditional ";7" drops out and "0m" remains. The "%d" row has nothing
  // else to fall back on and expects no bytes, yet still an ok status.
  struct Case {
    const char* what;
    std::map<std::string, std::string> strings;
    const char* expected;
  } const kCases[] = {
      {"sgr0 with %%", {{"sgr0", "\x1bG0\x1b%%\x1b("}}, "\x1bG0\x1b%%\x1b("},
      {"sgr0 ending in %", {{"sgr0", "\x1bG0\x1b%"}}, "\x1bG0\x1b%"},
      {"sgr0 with stack operations",
       {{"sgr0", "\x1b&d@%{0}%PA"}},
       "\x1b&d@%{0}%PA"},
      {"sgr0 padding dropped", {{"sgr0", "\x1b[m$<2>"}}, "\x1b[m"},
      {"sgr expanded", {{"sgr", "\x1b[0%?%p1%t;7%;m"}}, "\x1b[0m"},
      {"sgr that cannot be expanded", {{"sgr", "%d"}}, ""},
      {"op as it is", {{"op", "\x1b[39;49m%%"}}, "\x1b[39;49m%%"},
      {"sgr0 before sgr and op",
       {{"sgr0", "a"}, {"sgr", "b"}, {"op", "c"}},
       "a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TermInfo info;
    info.strings.insert(c.strings.begin(), c.strings.end());
    support::RecordingOutput out;
    TerminfoTerminal terminal(out, info);
    EXPECT_TRUE(terminal.reset().ok());
    EXPECT_EQ(out.text(), c.expected);
  }
}

TEST(TerminfoTerminal, ReadsTheSystemXterm256Description) {
  // The reader passed in reports every variable as unset, so the environment of the test process
  // does not steer the lookup through it.
  std::optional<TermInfo> info = find_terminfo(
      "xterm-256color", [](std::string_view) { return std::nullopt; });
  if (!info.has_value()) GTEST_SKIP() << "no xterm-256color description here";
  support::RecordingOutput out;
  TerminfoTerminal terminal(out, std::move(info));
  EXPECT_TRUE(terminal.set_foreground(1).ok());
  EXPECT_TRUE(terminal.reset().ok());
  // The reset is expected as two sequences in a row, since it is the description's own sgr0 and
  // not a built-in one.
  EXPECT_EQ(out.text(), "\x1b[31m\x1b(B\x1b[m");
}

}  // namespace
}  // namespace runner
