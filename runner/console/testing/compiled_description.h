// Compiled terminal descriptions built by hand, for the tests of the reader
// and of the colour strategies.
#ifndef RUNNER_CONSOLE_TESTING_COMPILED_DESCRIPTION_H_
#define RUNNER_CONSOLE_TESTING_COMPILED_DESCRIPTION_H_

#include <string>

namespace test_support {

inline void put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A small description in the compiled format: colors, setaf, setab, sgr0.
inline std::string compiled_description(bool extended_numbers, int colors) {
  const std::string names = "hand|hand built";
  const std::string table = std::string("\x1b[3%p1%dm") + '\0' +
                            "\x1b[4%p1%dm" + '\0' + "\x1b[m" + '\0';
  const int string_count = 361;
  const int number_count = 14;
  std::string bytes;
  put16(bytes, extended_numbers ? 01036 : 0432);
  put16(bytes, static_cast<int>(names.size() + 1));
  put16(bytes, 1);  // one boolean: the header plus names plus it is odd
  put16(bytes, number_count);
  put16(bytes, string_count);
  put16(bytes, static_cast<int>(table.size()));
  bytes += names;
  bytes += '\0';
  bytes += '\1';
  if (bytes.size() % 2 != 0) bytes += '\0';
  for (int i = 0; i < number_count; ++i) {
    const int value = i == 13 ? colors : -1;
    put16(bytes, value);
    if (extended_numbers) put16(bytes, value < 0 ? -1 : value >> 16);
  }
  for (int i = 0; i < string_count; ++i) {
    int offset = -1;
    if (i == 359) offset = 0;
    if (i == 360) offset = 10;
    if (i == 39) offset = 20;
    put16(bytes, offset);
  }
  return bytes + table;
}

}  // namespace test_support

#endif  // RUNNER_CONSOLE_TESTING_COMPILED_DESCRIPTION_H_
