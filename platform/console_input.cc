/*
 * Turns console UTF-16 into UTF-8 bytes on demand. ConsoleInput::read hands out a buffer and, once
 * it is drained, has fill fetch one piece, take_lines apply line ends and Ctrl+Z, and
 * Utf8FromUtf16Pieces convert the rest. A "\r" or a high surrogate that ends a piece is held over
 * to the next, so a cut there splits neither. StandardInput chooses between this path and raw
 * bytes once, at construction.
 */
#include "platform/console_input.h"

#include <algorithm>
#include <cerrno>

#include "platform/utf16.h"

#include "text/utf8.h"

namespace platform {
namespace {

constexpr char16_t kCtrlZ = 0x1A;
// UTF-16 units asked of the console at a time.
constexpr std::size_t kPieceUnits = 4096;

}  // namespace

bool Utf8FromUtf16Pieces::feed(std::u16string_view piece, std::string* out) {
  std::u16string units;
  if (waiting_ != 0) units.push_back(waiting_);
  units.append(piece);
  waiting_ = 0;
  // Only the last unit can be half of an unfinished pair. With an empty piece, a unit already
  // waiting simply waits again.
  if (!units.empty() && is_high_surrogate(units.back())) {
    waiting_ = units.back();
    units.pop_back();
  }
  // A lone surrogate comes out in its generalized form, which no
  // well-formed UTF-8 holds.
  const std::string text = utf8_from_utf16(units);
  if (!textkit::is_valid_utf8(text)) return false;
  out->append(text);
  return true;
}

void ConsoleInput::take_lines(std::u16string_view units, std::u16string* kept) {
  for (const char16_t unit : units) {
    if (line_start_ && unit == kCtrlZ) {
      ended_ = true;
      return;
    }
    if (carriage_return_) {
      carriage_return_ = false;
      // "\r\n" is the end of a typed line; a "\r" alone stays.
      if (unit != u'\n') kept->push_back(u'\r');
    }
    if (unit == u'\r') {
      carriage_return_ = true;
      // A "\r" alone starts no new line, so a Ctrl+Z right after it is kept as a character.
      line_start_ = false;
      continue;
    }
    kept->push_back(unit);
    line_start_ = unit == u'\n';
  }
}

bool ConsoleInput::fill(int* error) {
  char16_t units[kPieceUnits];
  const long got = read_units_(units, kPieceUnits, error);
  if (got < 0) return false;
  std::u16string kept;
  if (got == 0) {
    ended_ = true;
  } else {
    take_lines(std::u16string_view(units, static_cast<std::size_t>(got)),
               &kept);
  }
  // No "\n" can follow any more, so the held "\r" is text.
  if (ended_ && carriage_return_) {
    carriage_return_ = false;
    kept.push_back(u'\r');
  }
  if (!utf8_.feed(kept, &ready_) || (ended_ && !utf8_.finish())) {
    *error = EILSEQ;
    return false;
  }
  return true;
}

long ConsoleInput::read(char* buffer, std::size_t size, int* error) {
  if (failed_ != 0) {
    *error = failed_;
    return -1;
  }
  // Loops because a piece may yield no bytes, such as a lone "\r" held back, and returning 0 then
  // would read as the end of the input.
  while (given_ == ready_.size() && !ended_) {
    ready_.clear();
    given_ = 0;
    if (!fill(error)) {
      failed_ = *error;
      return -1;
    }
  }
  const std::size_t count = std::min(size, ready_.size() - given_);
  std::copy_n(ready_.data() + given_, count, buffer);
  given_ += count;
  return static_cast<long>(count);
}

StandardInput::StandardInput(bool console, ReadBytes read_bytes,
                             ReadUnits read_units)
    : read_bytes_(std::move(read_bytes)) {
  if (console) console_.emplace(std::move(read_units));
}

long StandardInput::read(char* buffer, std::size_t size, int* error) {
  return console_ ? console_->read(buffer, size, error)
                  : read_bytes_(buffer, size, error);
}

}  // namespace platform
