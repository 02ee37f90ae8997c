/*
 * Tests the console strategy without a real console, except in the last test, which asks the
 * factory. JournalOutput and FakeConsole append to one shared Journal, so a single list of events
 * shows how text, flushes and attribute changes interleave. That order is the point: text has to
 * leave before the attributes change.
 */
#include "runner/console/console_color_terminal.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "runner/console/color_terminal_factory.h"
#include "runner/output.h"
#include "runner/testing/fake_outputs.h"

namespace runner {
namespace {

// Everything the terminal does, in order: bytes, flushes and attribute calls.
struct Journal {
  std::vector<std::string> events;
};

// Writes into a journal it does not own, so the journal has to be declared before it and outlive
// it.
class JournalOutput final : public Output {
 public:
  explicit JournalOutput(Journal* journal) : journal_(journal) {}
  IoStatus write(std::string_view bytes) override {
    journal_->events.push_back("write " + std::string(bytes));
    return {};
  }
  IoStatus flush() override {
    journal_->events.emplace_back("flush");
    return {};
  }

 private:
  Journal* journal_;
};

// Answers reads with the attributes given at construction, whatever was written since. A terminal
// that read again after a change would therefore show only as an extra "read" in the journal.
class FakeConsole final : public ConsoleAttributes {
 public:
  FakeConsole(Journal* journal, std::optional<std::uint16_t> current)
      : journal_(journal), current_(current) {}
  std::optional<std::uint16_t> read() override {
    journal_->events.emplace_back("read");
    return current_;
  }
  void write(std::uint16_t attributes) override {
    // The longest text is "0xFFFF" with its terminator, 7 bytes, so a 16-bit value always fits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", attributes);
    journal_->events.push_back(std::string("attributes ") + text);
  }

 private:
  Journal* journal_;
  std::optional<std::uint16_t> current_;
};

// Covers both ends of the range and the first number beyond each. Yellow shows the swapped bit
// order: ANSI 3 is red and green, which the console writes as 4 + 2 = 6.
TEST(ConsoleColorTerminal, MapsAnsiNumbersToConsoleBits) {
  struct Case {
    int color;
    std::optional<std::uint16_t> bits;
  };
  const Case kCases[] = {
      {0, 0x0},  {1, 0x4},  {2, 0x2},           {3, 0x6},           {4, 0x1},
      {5, 0x5},  {6, 0x3},  {7, 0x7},           {8, 0x8},           {9, 0xC},
      {11, 0xE}, {15, 0xF}, {-1, std::nullopt}, {16, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.color);
    EXPECT_EQ(detail::console_foreground(c.color), c.bits);
  }
}

// The defaults are read once, at creation; a colour keeps the default
// background; standard output is flushed before every attribute change.
TEST(ConsoleColorTerminal, ColoursAWordAndRestoresTheDefaults) {
  Journal journal;
  JournalOutput out(&journal);
  ConsoleColorTerminal terminal(
      out, std::make_unique<FakeConsole>(&journal, 0x1E));  // yellow on blue
  EXPECT_TRUE(terminal.write("test a ... ").ok());
  EXPECT_TRUE(terminal.set_foreground(1).ok());
  EXPECT_TRUE(terminal.write("FAILED").ok());
  EXPECT_TRUE(terminal.reset().ok());
  EXPECT_TRUE(terminal.set_foreground(2).ok());
  EXPECT_TRUE(terminal.set_foreground(3).ok());
  EXPECT_TRUE(terminal.set_foreground(99).ok());  // no such colour: flush only
  EXPECT_TRUE(terminal.flush().ok());
  // The high digit 1 is the blue background and survives each colour: 0x14 for red, 0x12 for
  // green, 0x16 for yellow. Green follows a reset, but yellow directly follows green and carries
  // no trace of it. The two flushes at the end are the unknown colour 99 and the explicit flush.
  const std::vector<std::string> expected = {
      "read",
      "write test a ... ",
      "flush",
      "attributes 0x14",
      "write FAILED",
      "flush",
      "attributes 0x1E",
      "flush",
      "attributes 0x12",
      "flush",
      "attributes 0x16",
      "flush",
      "flush",
  };
  EXPECT_EQ(journal.events, expected);
}

// Held text goes out before each attribute change; when it cannot be
// written the error comes back, and the defaults are restored all the same.
TEST(ConsoleColorTerminal, TextErrorsComeBackAndTheDefaultsReturn) {
  Journal journal;
  support::RecordingOutput target;
  // The very first write to the target fails. HeldOutput keeps the text until a flush, so the
  // write below still succeeds and the error first shows in set_foreground.
  target.fail_at = 0;
  HeldOutput out(target);
  ConsoleColorTerminal terminal(out,
                                std::make_unique<FakeConsole>(&journal, 0x1E));
  EXPECT_TRUE(terminal.write("test a ... ").ok());
  IoStatus status = terminal.set_foreground(1);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
  EXPECT_TRUE(terminal.write("FAILED").ok());
  status = terminal.reset();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);
  // No red attribute appears: set_foreground returned on the failed flush before it touched the
  // console. Only the read at creation and the restore by reset are left.
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"read", "attributes 0x1E"}));
}

// The fallback is 0x07, so green on its black background is 0x02, and reset writes 0x07 although
// the console never reported it.
TEST(ConsoleColorTerminal, UnreadableConsoleMeansWhiteOnBlack) {
  Journal journal;
  JournalOutput out(&journal);
  ConsoleColorTerminal terminal(
      out, std::make_unique<FakeConsole>(&journal, std::nullopt));
  EXPECT_TRUE(terminal.set_foreground(2).ok());
  EXPECT_TRUE(terminal.reset().ok());
  const std::vector<std::string> expected = {"read", "flush", "attributes 0x02",
                                             "flush", "attributes 0x07"};
  EXPECT_EQ(journal.events, expected);
}

// The strategy exists only where the console has text attributes.
TEST(ConsoleColorTerminal, FactoryPicksItOnlyWithoutADescription) {
  support::RecordingOutput out;
  const auto no_env = [](std::string_view) -> std::optional<std::string> {
    return std::nullopt;
  };
  const std::unique_ptr<ColorTerminal> terminal =
      make_color_terminal(out, no_env, true);
  // The concrete type is the only visible difference here, since neither strategy puts colour
  // bytes into the output without a description.
  const bool console =
      dynamic_cast<ConsoleColorTerminal*>(terminal.get()) != nullptr;
  EXPECT_EQ(console, platform::console_attributes_supported());
  // On Linux without a description: no sequences at all.
  EXPECT_TRUE(terminal->set_foreground(1).ok());
  // Where the console strategy was picked, this also restores the real console that the call above
  // has coloured.
  EXPECT_TRUE(terminal->reset().ok());
  EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace runner
