/*
 * Tests terminal descriptions from lookup to output: where they are searched for, which files are
 * accepted, and which bytes a TerminfoTerminal writes from them. Some tests parse or assemble a
 * TermInfo in memory and hand it to a terminal over a RecordingOutput. Others write compiled
 * descriptions into a temporary directory and steer find_terminfo or make_color_terminal there
 * through a fake environment. The last one relies on what the machine has installed and skips
 * itself when that is missing.
 */
#include "runner/console/color_terminal.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/testing/file_support.h"
#include "runner/output.h"
#include "runner/terminfo/testing/compiled_description.h"
#include "runner/testing/fake_outputs.h"

namespace runner {
namespace {

using test_support::compiled_description;
using test_support::Description;
using test_support::ScopedTempDir;

// The description has 8 colours, so 1 gives "\x1b[31m" while 8, the first number out of range,
// adds nothing. The second half removes capabilities: without "setab" the terminal writes no
// foreground sequence either, and without "sgr0" the reset falls back to "op", which is then the
// only output.
TEST(ColorTerminal, TerminalWritesSequencesOnlyWithinTheDescription) {
  TermInfo info;
  ASSERT_TRUE(parse_terminfo(compiled_description(false, 8), &info));
  support::RecordingOutput out;
  TerminfoTerminal terminal(out, info);
  EXPECT_FALSE(terminal.set_foreground(1));
  EXPECT_FALSE(terminal.set_foreground(8));  // not below colors: nothing
  EXPECT_FALSE(terminal.reset());
  EXPECT_EQ(out.text(), "\x1b[31m\x1b[m");

  TermInfo no_setab = info;
  no_setab.strings.erase("setab");
  no_setab.strings.erase("sgr0");
  no_setab.strings.emplace("op", "\x1b[39;49m");
  support::RecordingOutput out2;
  TerminfoTerminal terminal2(out2, no_setab);
  EXPECT_FALSE(terminal2.set_foreground(1));
  EXPECT_FALSE(terminal2.reset());
  EXPECT_EQ(out2.text(), "\x1b[39;49m");
}

// Resets that take no parameters go out as they are, "%" and all, as the
// reference library's tools write them; "sgr" is expanded with all off.
TEST(ColorTerminal, ResetWritesParameterlessCapabilitiesAsTheyAre) {
  // A case's strings are the whole description, so a reset needs no colour count. With "sgr" the
  // first parameter is zero, so the conditional part ";7" drops out and "\x1b[0m" is left; "%d"
  // finds nothing on the stack to print, so nothing is written. "$<2>" is a padding delay, not
  // text for the terminal.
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
    EXPECT_FALSE(terminal.reset());
    EXPECT_EQ(out.text(), c.expected);
  }
}

// TERMINFO comes first, then .terminfo under HOME, then the entries of TERMINFO_DIRS, then the
// built-in defaults.
TEST(ColorTerminal, SearchesDirectoriesInTheLibrarysOrder) {
  const platform::EnvReader env =
      [](std::string_view name) -> std::optional<std::string> {
    if (name == "TERMINFO") return "/ti";
    if (name == "HOME") return "/home/u";
    if (name == "TERMINFO_DIRS") {
      // Gives "/a::/b:" where the separator is a colon: four entries, of which the second and the
      // last are empty. An empty entry stands for /usr/share/terminfo.
      const std::string sep(1, platform::kPathListSeparator);
      return "/a" + sep + sep + "/b" + sep;
    }
    return std::nullopt;
  };
  // Duplicates are kept: /usr/share/terminfo appears three times, twice for the empty entries and
  // once as the last default.
  const std::vector<std::string> expected = {"/ti",
                                             "/home/u/.terminfo",
                                             "/a",
                                             "/usr/share/terminfo",
                                             "/b",
                                             "/usr/share/terminfo",
                                             "/etc/terminfo",
                                             "/lib/terminfo",
                                             "/usr/share/terminfo"};
  EXPECT_EQ(terminfo_dirs(env), expected);
  const std::vector<std::string> defaults = {"/etc/terminfo", "/lib/terminfo",
                                             "/usr/share/terminfo"};
  EXPECT_EQ(terminfo_dirs([](std::string_view) { return std::nullopt; }),
            defaults);
}

// HOME names the same directory as TERMINFO, but the search under HOME goes through .terminfo,
// which does not exist here; the description is found through TERMINFO alone.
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
    support::RecordingOutput out;
    std::unique_ptr<ColorTerminal> terminal =
        make_color_terminal(out, env, /*colorize=*/true);
    EXPECT_FALSE(terminal->set_foreground(2));
    EXPECT_FALSE(terminal->write("ok"));
    EXPECT_FALSE(terminal->reset());
    EXPECT_EQ(out.text(), c.expected);
  }
}

// The first directory that holds a well-formed regular file decides;
// anything else in its place (here a directory) is passed over without
// being opened for reading, and a generic description that cannot even
// address the cursor is refused as the library refuses it.
TEST(ColorTerminal, LookupSkipsWhatIsNoDescription) {
  ScopedTempDir dir;
  // Stores bytes under the first letter of the name, as in first/d/damaged, the layout the lookup
  // expects.
  const auto put = [&](const std::string& sub, const std::string& term,
                       const std::string& bytes) {
    std::filesystem::create_directories(dir.path() / sub / term.substr(0, 1));
    test_support::write_file(dir.path() / sub / term.substr(0, 1) / term,
                             bytes);
  };
  // A directory sits where the description file would be, so the lookup has to go on to the good
  // copy in "second".
  std::filesystem::create_directories(dir.path() / "first" / "n" / "not-file");
  put("second", "not-file", compiled_description(false, 8));
  put("first", "damaged", "\x1a\x01garbage");
  put("second", "damaged", compiled_description(false, 8));
  // A description with the generic flag set and neither cursor addressing nor clear. The flag list
  // is grown to one past the flag's index so that the element written next exists.
  Description generic = test_support::colour_description(false, 8);
  generic.bools.assign(test_support::kGenericBool + 1, '\0');
  generic.bools[test_support::kGenericBool] = '\1';
  // Must be built before the strings below are added to the same object, or this copy would become
  // usable too.
  put("first", "generic", generic.build());
  put("second", "generic", compiled_description(false, 8));
  // Cursor addressing and clear make the generic description acceptable, although its flag stays
  // set.
  generic.strings[test_support::kCup] = "\x1b[%i%p1%d;%p2%dH";
  generic.strings[test_support::kClear] = "\x1b[H\x1b[J";
  // Only "first" holds this name, so finding it proves that this very file was accepted.
  put("first", "generic-usable", generic.build());
  // Hexadecimal subdirectory of the first letter.
  std::filesystem::create_directories(dir.path() / "second" / "68");
  test_support::write_file(dir.path() / "second" / "68" / "hex",
                           compiled_description(false, 8));

  const platform::EnvReader env =
      [&](std::string_view name) -> std::optional<std::string> {
    if (name == "TERMINFO_DIRS") {
      return dir.file("first") + platform::kPathListSeparator +
             dir.file("second");
    }
    return std::nullopt;
  };
  // "generic" is not found although "second" has a good copy: the file in "first" is well formed,
  // so it decides and the search ends with its refusal. "damaged" is not well formed, so there the
  // search goes on. "hex" is found through directory 68, the hexadecimal code of "h".
  struct Case {
    const char* term;
    bool found;
  } const kCases[] = {
      {"not-file", true}, {"damaged", true},
      {"generic", false}, {"generic-usable", true},
      {"hex", true},      {"missing", false},
      {"", false},        {"..", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(find_terminfo(c.term, env).has_value(), c.found);
  }
  // An overlong name must come back as nothing found, not as an exception from the file system.
  EXPECT_FALSE(find_terminfo(std::string(513, 'n'), env).has_value());
}

// Directories are UTF-8 text from the environment; a path that is not plain
// ASCII must reach the file system as the same name (on Windows, as UTF-16).
TEST(ColorTerminal, FindsDescriptionsUnderNonAsciiDirectories) {
  ScopedTempDir dir;
  // The name holds a two-byte and a three-byte UTF-8 character and a space, so a conversion
  // through a narrower code page would miss the directory.
  const std::filesystem::path home =
      dir.path() / platform::path_from_utf8("h\xC3\xA9me \xE7\xAB\xAF");
  const std::filesystem::path terminfo = home / ".terminfo";
  std::filesystem::create_directories(terminfo / "h");
  test_support::write_file(terminfo / "h" / "hand-term",
                           compiled_description(false, 8));
  const std::string home_text = platform::path_to_utf8(home);
  const std::string terminfo_text = platform::path_to_utf8(terminfo);
  // One variable is set per case, so each route has to convert the path by itself. HOME gets the
  // parent directory because the lookup appends .terminfo to it; the other two name the
  // description directory directly.
  struct Case {
    const char* variable;
    std::string value;
  } const kCases[] = {
      {"TERMINFO", terminfo_text},
      {"HOME", home_text},
      {"TERMINFO_DIRS", terminfo_text},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.variable);
    const platform::EnvReader env =
        [&](std::string_view name) -> std::optional<std::string> {
      if (name == c.variable) return c.value;
      return std::nullopt;
    };
    EXPECT_TRUE(find_terminfo("hand-term", env).has_value());
  }
}

// Without colour nothing is looked up: not even TERM is read.
TEST(ColorTerminal, FactoryLooksNothingUpWithoutColour) {
  // Stays empty only if the factory never calls the lambda; the answer "xterm" would otherwise
  // invite a search of the machine's own descriptions.
  std::vector<std::string> asked;
  const platform::EnvReader env =
      [&](std::string_view name) -> std::optional<std::string> {
    asked.emplace_back(name);
    return "xterm";
  };
  support::RecordingOutput out;
  std::unique_ptr<ColorTerminal> terminal =
      make_color_terminal(out, env, /*colorize=*/false);
  EXPECT_FALSE(terminal->set_foreground(1));
  EXPECT_FALSE(terminal->reset());
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(asked.empty());
}

TEST(ColorTerminal, ReadsTheSystemXterm256Description) {
  // With no variable set, only the default directories are searched, so the result depends on the
  // machine.
  std::optional<TermInfo> info = find_terminfo(
      "xterm-256color", [](std::string_view) { return std::nullopt; });
  if (!info.has_value()) GTEST_SKIP() << "no xterm-256color description here";
  support::RecordingOutput out;
  TerminfoTerminal terminal(out, std::move(info));
  EXPECT_FALSE(terminal.set_foreground(1));
  EXPECT_FALSE(terminal.reset());
  // A real description is harder than the hand-made one: its colour string chooses by conditionals
  // between the 8-colour and the longer forms, and its reset also selects the ASCII character set
  // with "\x1b(B".
  EXPECT_EQ(out.text(), "\x1b[31m\x1b(B\x1b[m");
}

}  // namespace
}  // namespace runner
