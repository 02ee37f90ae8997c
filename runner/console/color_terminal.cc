/*
 * Finds the terminfo description for the terminal named by the environment and writes its colour
 * sequences to an output. make_color_terminal reads TERM, find_terminfo searches the directories
 * for a file that parses, and the terminal object expands capabilities from the result. Without a
 * description or a needed capability, setting a colour or resetting writes nothing and returns a
 * default status.
 */
#include "runner/console/color_terminal.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runner/console/terminfo_expand.h"

namespace runner {
namespace {

// Larger files are not terminal descriptions.
constexpr std::size_t kMaxDescriptionSize = 1 << 20;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  // The last read usually comes up short and fails the stream, yet its bytes still count: a
  // 5000-byte file arrives as 4096 and then 904, and the next read gets 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxDescriptionSize) return std::nullopt;
  }
  return bytes;
}

std::optional<TermInfo> read_description(const std::string& dir,
                                         std::string_view term) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term.front());
  // Entries are filed under the name's first character or under its two-digit hex code: "xterm" is
  // tried as x/xterm, then 78/xterm. The name must not be empty.
  const std::string subdirs[] = {
      std::string(1, term.front()),
      std::string{kHex[first >> 4], kHex[first & 0xF]}};
  for (const std::string& subdir : subdirs) {
    const std::optional<std::string> bytes =
        read_file(dir + "/" + subdir + "/" + std::string(term));
    TermInfo info;
    // A file that does not parse counts as absent, so the search goes on; each attempt fills a
    // fresh TermInfo.
    if (bytes.has_value() && parse_terminfo(*bytes, &info)) return info;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TermInfo> find_terminfo(std::string_view term,
                                      const platform::EnvReader& env) {
  // A name is one path component: anything else could read arbitrary files.
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." ||
      term == "..") {
    return std::nullopt;
  }
  // Order is priority: the first directory with a usable description wins, so the user's own
  // entries override the system's.
  std::vector<std::string> dirs;
  if (std::optional<std::string> dir = env("TERMINFO")) {
    dirs.push_back(std::move(*dir));
  }
  if (std::optional<std::string> home = env("HOME")) {
    dirs.push_back(*home + "/.terminfo");
  }
  for (const char* dir :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    dirs.emplace_back(dir);
  }
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    if (std::optional<TermInfo> info = read_description(dir, term)) return info;
  }
  return std::nullopt;
}

TermInfo ansi_terminfo() {
  TermInfo info;
  info.colors = 8;
  // %p1 pushes the first parameter and %d prints it, so colour 1 becomes ESC[31m. setab is needed
  // even for foreground use, because set_foreground writes nothing without it.
  info.strings.emplace("setaf", "\x1b[3%p1%dm");
  info.strings.emplace("setab", "\x1b[4%p1%dm");
  info.strings.emplace("sgr0", "\x1b[0m");
  return info;
}

IoStatus TerminfoTerminal::set_foreground(int color) {
  // Valid colours run from 0 to one below the count: with 8 colours, 7 is written and 8 is
  // ignored.
  if (!info_.has_value() || !info_->colors.has_value() || color < 0 ||
      color >= *info_->colors) {
    return {};
  }
  const auto setaf = info_->strings.find("setaf");
  if (setaf == info_->strings.end() || !info_->strings.contains("setab")) {
    return {};
  }
  const int params[] = {color};
  const std::optional<std::string> sequence =
      expand_capability(setaf->second, params);
  if (!sequence.has_value()) return {};
  return out_.write(*sequence);
}

IoStatus TerminfoTerminal::reset() {
  if (!info_.has_value()) return {};
  // The first capability present decides. If it fails to expand, nothing is written and the later
  // names are not tried.
  for (const char* name : {"sgr0", "sgr", "op"}) {
    const auto cap = info_->strings.find(name);
    if (cap == info_->strings.end()) continue;
    const std::optional<std::string> sequence =
        expand_capability(cap->second, {});
    if (!sequence.has_value()) return {};
    return out_.write(*sequence);
  }
  return {};
}

std::unique_ptr<ColorTerminal> make_color_terminal(
    Output& out, const platform::EnvReader& env) {
  std::optional<TermInfo> info;
  if (const std::optional<std::string> term = env("TERM")) {
    info = find_terminfo(*term, env);
    // The fallback applies only when TERM is set but has no usable description. An unset MSYSCON
    // is nullopt and compares unequal.
    if (!info.has_value() &&
        env("MSYSCON") == std::optional<std::string>("mintty.exe")) {
      info = ansi_terminfo();
    }
  }
  return std::make_unique<TerminfoTerminal>(out, std::move(info));
}

}  // namespace runner
