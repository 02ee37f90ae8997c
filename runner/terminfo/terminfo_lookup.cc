#include "runner/terminfo/terminfo_lookup.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "runner/terminfo/terminfo_expand.h"

namespace runner {
namespace {

// The reference library refuses longer names outright.
constexpr std::size_t kMaxTermNameSize = 512;
// Where the reference library looks after $TERMINFO, ~/.terminfo and
// $TERMINFO_DIRS: its compiled-in list, and its own directory, which also
// stands for an empty entry of $TERMINFO_DIRS.
constexpr const char* kDefaultDirs[] = {"/etc/terminfo", "/lib/terminfo",
                                        "/usr/share/terminfo"};
constexpr const char* kSystemDir = "/usr/share/terminfo";

std::optional<TermInfo> read_description(const std::string& dir,
                                         std::string_view term) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term.front());
  const std::string subdirs[] = {
      std::string(1, term.front()),
      std::string{kHex[first >> 4], kHex[first & 0xF]}};
  for (const std::string& subdir : subdirs) {
    std::string bytes;
    platform::OsError error;
    TermInfo info;
    std::string path = dir;
    path.append("/").append(subdir).append("/").append(term);
    // Directories and names are UTF-8 text; on Windows a narrow path would
    // read them in the system's code page.
    if (platform::read_regular_file_start(platform::path_from_utf8(path),
                                          kMaxDescriptionRead, &bytes,
                                          &error) &&
        parse_terminfo(bytes, &info)) {
      return info;
    }
  }
  return std::nullopt;
}

// The reference library refuses a description that claims to stand for no
// terminal in particular unless it can at least address the cursor and
// clear the screen.
bool usable(const TermInfo& info) {
  if (!info.generic) return true;
  const auto has = [&](std::string_view name) {
    return info.strings.contains(name);
  };
  return (has("cup") || (has("cud1") && has("home"))) && has("clear");
}

}  // namespace

std::vector<std::string> terminfo_dirs(const platform::EnvReader& env,
                                       SystemDirs system) {
  const bool searched = system == SystemDirs::Searched;
  std::vector<std::string> dirs;
  if (std::optional<std::string> dir = env("TERMINFO")) {
    dirs.push_back(std::move(*dir));
  }
  if (std::optional<std::string> home = env("HOME")) {
    dirs.push_back(*home + "/.terminfo");
  }
  if (const std::optional<std::string> list = env("TERMINFO_DIRS")) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t colon = list->find(platform::kPathListSeparator, start);
      std::string entry = list->substr(start, colon - start);
      if (!entry.empty()) {
        dirs.push_back(std::move(entry));
      } else if (searched) {
        dirs.emplace_back(kSystemDir);
      }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  if (searched) {
    for (const char* dir : kDefaultDirs)
      dirs.emplace_back(dir);
  }
  return dirs;
}

std::optional<TermInfo> find_terminfo(std::string_view term,
                                      const platform::EnvReader& env) {
  // A name is one path component: anything else could read arbitrary files.
  if (term.empty() || term.size() > kMaxTermNameSize ||
      term.find('/') != std::string_view::npos || term == "." || term == "..") {
    return std::nullopt;
  }
  for (const std::string& dir : terminfo_dirs(env)) {
    if (dir.empty()) continue;
    // The first description found is the one, usable or not.
    if (std::optional<TermInfo> info = read_description(dir, term)) {
      if (!usable(*info)) return std::nullopt;
      return info;
    }
  }
  return std::nullopt;
}

TermInfo ansi_terminfo() {
  TermInfo info;
  info.colors = 8;
  info.strings.emplace("setaf", "\x1b[3%p1%dm");
  info.strings.emplace("setab", "\x1b[4%p1%dm");
  info.strings.emplace("sgr0", "\x1b[0m");
  return info;
}

std::optional<std::string> foreground_sequence(const TermInfo& info,
                                               int color) {
  if (!info.colors.has_value() || color < 0 || color >= *info.colors) {
    return std::nullopt;
  }
  const auto setaf = info.strings.find("setaf");
  if (setaf == info.strings.end() || !info.strings.contains("setab")) {
    return std::nullopt;
  }
  const int params[] = {color};
  return expand_capability(setaf->second, params);
}

std::optional<std::string> reset_sequence(const TermInfo& info) {
  for (const char* name : {"sgr0", "sgr", "op"}) {
    const auto cap = info.strings.find(name);
    if (cap == info.strings.end()) continue;
    // Only "sgr" takes parameters (all off here); the other two are text.
    if (std::string_view(name) != "sgr") {
      return literal_capability(cap->second);
    }
    return expand_capability(cap->second, {});
  }
  return std::nullopt;
}

}  // namespace runner
