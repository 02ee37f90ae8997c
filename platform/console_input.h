// Text typed at a Windows console, given to the program as the bytes a pipe
// would have carried. A console is read as UTF-16 (ReadConsoleW); what turns
// that into UTF-8 lines is pure code, so both builds test it with a fake
// console.
#ifndef PLATFORM_CONSOLE_INPUT_H_
#define PLATFORM_CONSOLE_INPUT_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// UTF-16 that arrives in pieces, as UTF-8. A surrogate pair cut between two
// pieces is kept whole: its first half waits for the next piece. A lone
// surrogate is no text and is refused, never replaced.
class Utf8FromUtf16Pieces {
 public:
  // Appends to *out the UTF-8 of the characters `piece` completes. False,
  // with nothing appended, when the text holds a lone surrogate.
  [[nodiscard]] bool feed(std::u16string_view piece, std::string* out);
  // False when the text ended in the first half of a pair.
  [[nodiscard]] bool finish() const { return waiting_ == 0; }

 private:
  char16_t waiting_ = 0;
};

// Reads up to `size` UTF-16 units into `units`: the count, 0 at the end of
// the input, or -1 with *error (an errno value) set.
using ReadUnits =
    std::function<long(char16_t* units, std::size_t size, int* error)>;

// Reads up to `size` bytes into `buffer`: the count, 0 at the end of the
// input, or -1 with *error (an errno value) set.
using ReadBytes =
    std::function<long(char* buffer, std::size_t size, int* error)>;

// What a console in line mode gives, as UTF-8: each line's "\r\n" (the Enter
// key) becomes "\n", as a terminal gives it on Linux. A line that starts
// with Ctrl+Z (U+001A) ends the input, as Windows' own programs take it: that
// line and whatever follows are not read. Ctrl+Z anywhere else is a
// character like any other.
class ConsoleInput {
 public:
  explicit ConsoleInput(ReadUnits read_units)
      : read_units_(std::move(read_units)) {}

  // Up to `size` bytes into `buffer`: the count, 0 at the end of the input,
  // or -1 with *error set: the console's error, or EILSEQ when the text
  // holds a lone surrogate (which has no UTF-8). An error is final.
  long read(char* buffer, std::size_t size, int* error);

 private:
  // Reads one piece from the console into ready_; false with *error set on
  // failure.
  bool fill(int* error);
  // Appends the units of one piece, lines and Ctrl+Z applied, to *kept.
  void take_lines(std::u16string_view units, std::u16string* kept);

  ReadUnits read_units_;
  Utf8FromUtf16Pieces utf8_;
  std::string ready_;
  std::size_t given_ = 0;
  bool line_start_ = true;
  bool carriage_return_ = false;  // a piece ended in "\r"
  bool ended_ = false;
  int failed_ = 0;
};

// Standard input as the program reads it: a console's typed text as
// ConsoleInput gives it, anything else (a pipe, a file) its exact bytes.
class StandardInput {
 public:
  // `console`: whether the handle is a console (GetConsoleMode succeeds).
  StandardInput(bool console, ReadBytes read_bytes, ReadUnits read_units);

  // As ConsoleInput::read, or read_bytes unchanged.
  long read(char* buffer, std::size_t size, int* error);

 private:
  ReadBytes read_bytes_;
  std::optional<ConsoleInput> console_;
};

}  // namespace platform

#endif  // PLATFORM_CONSOLE_INPUT_H_
