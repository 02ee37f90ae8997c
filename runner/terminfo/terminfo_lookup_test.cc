#include "runner/terminfo/terminfo_lookup.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/path.h"
#include "platform/testing/file_support.h"
#include "runner/terminfo/testing/compiled_description.h"

namespace runner {
namespace {

using platform::support::ScopedTempDir;
using support::compiled_description;
using support::Description;

TEST(TerminfoLookup, SearchesDirectoriesInTheLibrarysOrder) {
  const platform::EnvReader env =
      [](std::string_view name) -> std::optional<std::string> {
    if (name == "TERMINFO") return "/ti";
    if (name == "HOME") return "/home/u";
    if (name == "TERMINFO_DIRS") {
      const std::string sep(1, platform::kPathListSeparator);
      return "/a" + sep + sep + "/b" + sep;
    }
    return std::nullopt;
  };
  const platform::EnvReader empty = [](std::string_view) {
    return std::nullopt;
  };
  // Without the system's folders (Windows), an empty entry of
  // TERMINFO_DIRS stands for nothing either; the user's own are kept.
  struct Case {
    SystemDirs system;
    const platform::EnvReader* env;
    std::vector<std::string> expected;
  } const kCases[] = {
      {SystemDirs::Searched,
       &env,
       {"/ti", "/home/u/.terminfo", "/a", "/usr/share/terminfo", "/b",
        "/usr/share/terminfo", "/etc/terminfo", "/lib/terminfo",
        "/usr/share/terminfo"}},
      {SystemDirs::Searched,
       &empty,
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}},
      {SystemDirs::Skipped, &env, {"/ti", "/home/u/.terminfo", "/a", "/b"}},
      {SystemDirs::Skipped, &empty, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.system == SystemDirs::Searched ? "searched" : "skipped");
    EXPECT_EQ(terminfo_dirs(*c.env, c.system), c.expected);
  }
}

// On Windows the POSIX folders would be drive roots any local user can
// write, so the search there never reaches them.
TEST(TerminfoLookup, SystemFoldersAreSearchedOnlyOffWindows) {
#ifdef _WIN32
  EXPECT_EQ(kSystemDirs, SystemDirs::Skipped);
#else
  EXPECT_EQ(kSystemDirs, SystemDirs::Searched);
#endif
  const std::vector<std::string> dirs =
      terminfo_dirs([](std::string_view) { return std::nullopt; });
  EXPECT_EQ(dirs.empty(), kSystemDirs == SystemDirs::Skipped);
}

// The first directory that holds a well-formed regular file decides;
// anything else in its place (here a directory) is passed over without
// being opened for reading, and a generic description that cannot even
// address the cursor is refused as the library refuses it.
TEST(TerminfoLookup, SkipsWhatIsNoDescription) {
  ScopedTempDir dir;
  const auto put = [&](const std::string& sub, const std::string& term,
                       const std::string& bytes) {
    std::filesystem::create_directories(dir.path() / sub / term.substr(0, 1));
    platform::support::write_file(dir.path() / sub / term.substr(0, 1) / term,
                                  bytes);
  };
  std::filesystem::create_directories(dir.path() / "first" / "n" / "not-file");
  put("second", "not-file", compiled_description(false, 8));
  put("first", "damaged", "\x1a\x01garbage");
  put("second", "damaged", compiled_description(false, 8));
  Description generic = support::colour_description(false, 8);
  generic.bools.assign(support::kGenericBool + 1, '\0');
  generic.bools[support::kGenericBool] = '\1';
  put("first", "generic", generic.build());
  put("second", "generic", compiled_description(false, 8));
  generic.strings[support::kCup] = "\x1b[%i%p1%d;%p2%dH";
  generic.strings[support::kClear] = "\x1b[H\x1b[J";
  put("first", "generic-usable", generic.build());
  // Hexadecimal subdirectory of the first letter.
  std::filesystem::create_directories(dir.path() / "second" / "68");
  platform::support::write_file(dir.path() / "second" / "68" / "hex",
                                compiled_description(false, 8));

  const platform::EnvReader env =
      [&](std::string_view name) -> std::optional<std::string> {
    if (name == "TERMINFO_DIRS") {
      return dir.file("first") + platform::kPathListSeparator +
             dir.file("second");
    }
    return std::nullopt;
  };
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
  EXPECT_FALSE(find_terminfo(std::string(513, 'n'), env).has_value());
}

// Directories are UTF-8 text from the environment; a path that is not plain
// ASCII must reach the file system as the same name (on Windows, as UTF-16).
TEST(TerminfoLookup, FindsDescriptionsUnderNonAsciiDirectories) {
  ScopedTempDir dir;
  const std::filesystem::path home =
      dir.path() / platform::path_from_utf8("h\xC3\xA9me \xE7\xAB\xAF");
  const std::filesystem::path terminfo = home / ".terminfo";
  std::filesystem::create_directories(terminfo / "h");
  platform::support::write_file(terminfo / "h" / "hand-term",
                                compiled_description(false, 8));
  const std::string home_text = platform::path_to_utf8(home);
  const std::string terminfo_text = platform::path_to_utf8(terminfo);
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

}  // namespace
}  // namespace runner
