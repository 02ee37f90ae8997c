// Compiled terminal descriptions built by hand, for the tests of the reader
// and of the colour strategies.
#ifndef RUNNER_TERMINFO_TESTING_COMPILED_DESCRIPTION_H_
#define RUNNER_TERMINFO_TESTING_COMPILED_DESCRIPTION_H_

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace runner::support {

inline void put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// Capability positions in the compiled format.
inline constexpr std::size_t kGenericBool = 6;
inline constexpr std::size_t kColorsNumber = 13;
inline constexpr std::size_t kClear = 5;
inline constexpr std::size_t kCup = 10;
inline constexpr std::size_t kSgr0 = 39;
inline constexpr std::size_t kSgr = 131;
inline constexpr std::size_t kOp = 297;
inline constexpr std::size_t kSetaf = 359;
inline constexpr std::size_t kSetab = 360;

// A description in the compiled format; the counts of each section are those
// of the highest index given, or the explicit minimum counts.
struct Description {
  bool extended_numbers = false;
  std::string names = "hand|hand built";
  std::vector<char> bools = {'\1'};
  std::map<std::size_t, int> numbers;
  std::size_t min_numbers = 0;
  std::map<std::size_t, std::string> strings;
  std::size_t min_strings = 0;
  // Bytes after the standard section (an extended section, say).
  std::string tail;

  std::string build() const {
    std::size_t number_count = min_numbers;
    for (const auto& [index, value] : numbers) {
      number_count = std::max(number_count, index + 1);
    }
    std::size_t string_count = min_strings;
    std::string table;
    std::map<std::size_t, int> offsets;
    for (const auto& [index, value] : strings) {
      string_count = std::max(string_count, index + 1);
      offsets[index] = static_cast<int>(table.size());
      table += value;
      table += '\0';
    }
    std::string bytes;
    put16(bytes, extended_numbers ? 01036 : 0432);
    put16(bytes, static_cast<int>(names.size() + 1));
    put16(bytes, static_cast<int>(bools.size()));
    put16(bytes, static_cast<int>(number_count));
    put16(bytes, static_cast<int>(string_count));
    put16(bytes, static_cast<int>(table.size()));
    bytes += names;
    bytes += '\0';
    bytes.append(bools.begin(), bools.end());
    if (bytes.size() % 2 != 0) bytes += '\0';
    for (std::size_t i = 0; i < number_count; ++i) {
      const auto it = numbers.find(i);
      const int value = it != numbers.end() ? it->second : -1;
      put16(bytes, value);
      if (extended_numbers) put16(bytes, value < 0 ? -1 : value >> 16);
    }
    for (std::size_t i = 0; i < string_count; ++i) {
      const auto it = offsets.find(i);
      put16(bytes, it != offsets.end() ? it->second : -1);
    }
    bytes += table;
    if (!tail.empty() && bytes.size() % 2 != 0) bytes += '\0';
    return bytes + tail;
  }
};

// The usual small description: colors, setaf, setab, sgr0.
inline Description colour_description(bool extended_numbers, int colors) {
  Description d;
  d.extended_numbers = extended_numbers;
  d.numbers[kColorsNumber] = colors;
  d.strings[kSetaf] = "\x1b[3%p1%dm";
  d.strings[kSetab] = "\x1b[4%p1%dm";
  d.strings[kSgr0] = "\x1b[m";
  return d;
}

inline std::string compiled_description(bool extended_numbers, int colors) {
  return colour_description(extended_numbers, colors).build();
}

}  // namespace runner::support

#endif  // RUNNER_TERMINFO_TESTING_COMPILED_DESCRIPTION_H_
