// Our reader of terminal descriptions against the terminal library itself:
// for every description installed here, and for damaged copies of many of
// them, the colour sequences the report writes must be the bytes that
// ncurses computes, and what ncurses refuses must give no colour.
// Built only where ncurses' development files are found.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/testing/file_support.h"
#include "runner/terminfo/terminfo_lookup.h"
#include "runner/terminfo/testing/ncurses_reference.h"

namespace runner {
namespace {

namespace fs = std::filesystem;
using platform::support::ScopedTempDir;
using support::ColourSequences;
using support::isolated_ncurses_sequences;
using support::kColourCapabilities;
using support::kReportColors;
using support::ncurses_sequences;

// Descriptions on which we knowingly differ, with the reason. None: every
// description of the full database matches.
const std::map<std::string, std::string, std::less<>> kExceptions = {};

// One deliberate difference on damaged files: ncurses 6.4 loads some files
// whose extended header holds negative counts (when the counts add up to
// nothing to read), and corrupts its own heap on others; we refuse every
// negative count, so such a file gives no colour at all.

// --- ours -------------------------------------------------------------------

ColourSequences ours(const std::string& name, const platform::EnvReader& env) {
  ColourSequences s;
  std::optional<TermInfo> info = find_terminfo(name, env);
  if (!info.has_value()) return s;
  s.accepted = true;
  s.colors = info->colors.value_or(-1);
  for (std::size_t i = 0; i < kColourCapabilities.size(); ++i) {
    const auto it = info->strings.find(kColourCapabilities[i]);
    if (it != info->strings.end()) s.capabilities[i] = it->second;
  }
  for (std::size_t i = 0; i < kReportColors.size(); ++i) {
    s.foreground[i] = foreground_sequence(*info, kReportColors[i]).value_or("");
  }
  s.reset = reset_sequence(*info).value_or("");
  return s;
}

// Every name in the directories searched, each once.
std::set<std::string> installed_names(const platform::EnvReader& env) {
  std::set<std::string> names;
  for (const std::string& dir : terminfo_dirs(env)) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it.depth() == 1) names.insert(it->path().filename().string());
    }
  }
  return names;
}

TEST(TerminfoDifferential, EveryInstalledDescriptionGivesTheLibrarysBytes) {
  const platform::EnvReader env = platform::process_env();
  const std::set<std::string> names = installed_names(env);
  if (names.size() < 100) {
    GTEST_SKIP() << "only " << names.size()
                 << " descriptions installed; install ncurses-term";
  }
  std::size_t compared = 0;
  for (const std::string& name : names) {
    if (kExceptions.contains(name)) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(ours(name, env), ncurses_sequences(name));
    ++compared;
  }
  EXPECT_GE(compared, names.size() - kExceptions.size());
}

// --- damaged copies
// -----------------------------------------------------------

std::int32_t get16(const std::string& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                 static_cast<unsigned char>(b[at + 1]) << 8));
}

void set16(std::string& b, std::size_t at, std::int32_t value) {
  if (at + 2 > b.size()) return;
  b[at] = static_cast<char>(value & 0xFF);
  b[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Where the sections of a well-formed description start.
struct Layout {
  std::size_t numbers = 0;
  std::size_t offsets = 0;
  std::size_t table = 0;
  std::size_t extended = 0;  // the extended header, or the end
  std::int32_t table_size = 0;
};

Layout layout_of(const std::string& b) {
  Layout l;
  const std::size_t width = get16(b, 0) == 01036 ? 4 : 2;
  l.numbers = 12 + static_cast<std::size_t>(get16(b, 2) + get16(b, 4));
  l.numbers += l.numbers % 2;
  l.offsets = l.numbers + static_cast<std::size_t>(get16(b, 6)) * width;
  l.table = l.offsets + static_cast<std::size_t>(get16(b, 8)) * 2;
  l.table_size = get16(b, 10);
  l.extended = l.table + static_cast<std::size_t>(l.table_size);
  l.extended += l.extended % 2;
  return l;
}

// Damaged variants of one description: counts and sizes off by a little or
// a lot, cuts at and near section boundaries, string offsets at and past the
// table's end, a broken extended header, and trailing bytes.
std::vector<std::string> damaged(const std::string& b, std::mt19937& rng) {
  std::vector<std::string> out;
  const Layout l = layout_of(b);
  for (std::size_t field = 1; field <= 5; ++field) {
    for (const std::int32_t delta : {-2, -1, 1, 2, 7}) {
      std::string copy = b;
      set16(copy, 2 * field, get16(b, 2 * field) + delta);
      out.push_back(copy);
    }
    for (const std::int32_t value : {-1, -2, 0, 32767, 16384, 4096}) {
      std::string copy = b;
      set16(copy, 2 * field, value);
      out.push_back(copy);
    }
  }
  for (const std::size_t cut : {l.numbers, l.offsets, l.table, l.extended}) {
    for (const std::size_t at : {cut - 1, cut, cut + 1}) {
      if (at < b.size()) out.push_back(b.substr(0, at));
    }
  }
  out.push_back(b.substr(0, b.size() - 1));
  out.push_back(b + std::string(1, '\0'));
  out.push_back(b + std::string(10, '\0'));
  out.push_back(b + std::string(12, '\x7f'));
  // String offsets of the capabilities colour uses, and a random one.
  const std::int32_t string_count = get16(b, 8);
  std::uniform_int_distribution<std::int32_t> pick(
      0, std::max(0, string_count - 1));
  for (const std::int32_t index : {39, 131, 297, 359, 360, pick(rng)}) {
    if (index >= string_count) continue;
    const std::size_t at = l.offsets + 2 * static_cast<std::size_t>(index);
    for (const std::int32_t value :
         {l.table_size, l.table_size + 1, l.table_size - 1, -3, -32768}) {
      std::string copy = b;
      set16(copy, at, value);
      out.push_back(copy);
    }
  }
  // The missing NUL at the end of the table.
  if (l.table_size > 0 &&
      l.table + static_cast<std::size_t>(l.table_size) <= b.size()) {
    std::string copy = b;
    copy[l.table + static_cast<std::size_t>(l.table_size) - 1] = 'x';
    out.push_back(copy);
  }
  if (l.extended + 10 <= b.size()) {
    for (std::size_t field = 0; field < 5; ++field) {
      for (const std::int32_t value : {-1, 1, 16384, 32767}) {
        std::string copy = b;
        const std::size_t at = l.extended + 2 * field;
        set16(copy, at, value == 1 ? get16(b, at) + 1 : value);
        out.push_back(copy);
      }
    }
    out.push_back(b.substr(0, l.extended + 5));
  }
  // Random byte flips in the header and the offsets.
  std::uniform_int_distribution<std::size_t> position(
      0, std::min(b.size(), l.table) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 4; ++i) {
    std::string copy = b;
    copy[position(rng)] = static_cast<char>(byte(rng));
    out.push_back(copy);
  }
  return out;
}

// Whether the extended header, found where the reader looks for it, holds a
// negative count.
bool negative_extended_count(const std::string& b) {
  if (b.size() < 12) return false;
  const std::size_t width = get16(b, 0) == 01036 ? 4 : 2;
  const auto count = [&](std::size_t at) {
    return static_cast<std::size_t>(std::max(0, get16(b, at)));
  };
  const std::int32_t names = get16(b, 2);
  std::size_t at = 12 + std::min<std::size_t>(count(2), 512) + count(4);
  if ((names + get16(b, 4)) % 2 != 0) ++at;
  at += count(6) * width;
  if (count(8) > 0) at += count(8) * 2 + count(10);
  if (get16(b, 10) % 2 != 0) ++at;
  if (at + 10 > b.size()) return false;
  for (std::size_t field = 0; field < 5; ++field) {
    if (get16(b, at + 2 * field) < 0) return true;
  }
  return false;
}

TEST(TerminfoDifferential,
     DamagedDescriptionsAreRefusedWhereTheLibraryRefuses) {
  const platform::EnvReader system_env = platform::process_env();
  const std::set<std::string> names = installed_names(system_env);
  if (names.size() < 100) {
    GTEST_SKIP() << "only " << names.size()
                 << " descriptions installed; install ncurses-term";
  }
  ScopedTempDir dir;
  fs::create_directories(dir.path() / "d");
  // Both sides look in this directory first; each copy has a name of its
  // own, so no cache of the library can answer for another. The test runs
  // no other thread, so changing the environment is safe here.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  ASSERT_EQ(::setenv("TERMINFO", dir.path().c_str(), 1), 0);
  const platform::EnvReader env = platform::process_env();
  std::mt19937 rng(15);
  std::size_t index = 0;
  std::size_t count = 0;
  std::size_t refused = 0;
  std::size_t crashed = 0;
  std::size_t lenient = 0;
  for (const std::string& name : names) {
    // Every 150th description: some two thousand damaged files in all.
    if (index++ % 150 != 0 || kExceptions.contains(name)) continue;
    std::optional<std::string> path;
    for (const std::string& d : terminfo_dirs(system_env)) {
      const fs::path candidate = fs::path(d) / name.substr(0, 1) / name;
      std::error_code ec;
      if (d != dir.path().string() && fs::is_regular_file(candidate, ec)) {
        path = candidate.string();
        break;
      }
    }
    if (!path.has_value()) continue;
    const std::string original = platform::support::read_file(*path);
    std::size_t variant = 0;
    for (const std::string& bytes : damaged(original, rng)) {
      const std::string copy_name = "d" + std::to_string(count++);
      platform::support::write_file(dir.path() / "d" / copy_name, bytes);
      const std::optional<ColourSequences> expected =
          isolated_ncurses_sequences(copy_name);
      ++variant;
      if (!expected.has_value()) {
        ++crashed;
        continue;
      }
      refused += expected->accepted ? 0 : 1;
      const ColourSequences actual = ours(copy_name, env);
      if (actual.same_capabilities(*expected)) continue;
      if (!actual.accepted && negative_extended_count(bytes)) {
        ++lenient;
        continue;
      }
      ADD_FAILURE() << name << " damaged copy " << variant - 1
                    << "\n  ours:    " << actual
                    << "\n  ncurses: " << *expected;
    }
  }
  ::unsetenv("TERMINFO");  // NOLINT(concurrency-mt-unsafe): as above
  std::cout << count << " damaged copies: " << refused << " refused by both, "
            << lenient
            << " loaded by ncurses despite negative extended counts, "
            << crashed << " crashed ncurses\n";
  // The damage must have been real: a good share is refused.
  EXPECT_GT(refused, count / 4);
}

}  // namespace
}  // namespace runner
