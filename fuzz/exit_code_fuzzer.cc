// The golden exit-code reader on arbitrary file contents, compared with a
// plain reference: decode the whole text into code points, drop White_Space
// from both ends, then read sign and digits one character at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/temp_dir.h"
#include "tests/golden_files.h"

namespace {

// When utf8 is false the other fields mean nothing, and value counts only while error_words is
// empty.
struct Expected {
  bool utf8 = true;
  std::optional<std::string> error_words;  // nothing: parsed
  std::int32_t value = 0;
};

// Code points of `bytes`, or nothing when it is not well-formed UTF-8.
std::optional<std::vector<char32_t>> decode_all(std::string_view bytes) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      n = 1, c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      n = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      n = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      n = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
      // A continuation byte (0x80 to 0xBF) cannot start a character, and no lead byte is 0xF8 or
      // above.
      return std::nullopt;
    }
    // Checked before the loop below, so that bytes[i + k] stays in range; a sequence cut off by
    // the end is malformed.
    if (i + n > bytes.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (b & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values past the last code point. C0 80 decodes to 0,
    // below its min of 0x80; F4 90 80 80 decodes to 0x110000.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

bool white_space(char32_t c) {
  static constexpr char32_t kWhiteSpace[] = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t w : kWhiteSpace) {
    if (c == w) return true;
  }
  return false;
}

Expected reference(std::string_view bytes) {
  Expected expected;
  std::optional<std::vector<char32_t>> text = decode_all(bytes);
  if (!text) {
    expected.utf8 = false;
    return expected;
  }
  std::size_t begin = 0;
  std::size_t end = text->size();
  // On blank text this loop runs to end and the next does nothing, so begin == end covers both
  // empty and all-space input.
  while (begin < end && white_space((*text)[begin]))
    ++begin;
  while (end > begin && white_space((*text)[end - 1]))
    --end;
  if (begin == end) {
    expected.error_words = "empty text";
    return expected;
  }
  const bool negative = (*text)[begin] == U'-';
  // One sign at most is taken: in "+-5" the '-' reaches the digit loop and is an invalid digit. A
  // sign alone is an invalid digit too, not empty text.
  if ((*text)[begin] == U'+' || negative) ++begin;
  if (begin == end) {
    expected.error_words = "invalid digit";
    return expected;
  }
  // The magnitude never passes 2^31 + 9 before it is checked.
  std::int64_t magnitude = 0;
  // The first fault from the left decides the error. "9x" is an invalid digit, but "9999999999x"
  // is too large, as the limit is passed before the 'x' is seen.
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = (*text)[i];
    if (c < U'0' || c > U'9') {
      expected.error_words = "invalid digit";
      return expected;
    }
    magnitude = magnitude * 10 + static_cast<std::int64_t>(c - U'0');
    if (!negative && magnitude > 2147483647LL) {
      expected.error_words = "number too large";
      return expected;
    }
    if (negative && magnitude > 2147483648LL) {
      expected.error_words = "number too small";
      return expected;
    }
  }
  // Negated in 64 bits, so a magnitude of 2147483648 becomes -2147483648 before it is narrowed and
  // fits.
  expected.value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return expected;
}

std::filesystem::path scratch_dir;

void remove_scratch_dir() {
  platform::remove_tree(scratch_dir);
}

// The reader works on files, so each input goes through one.
const std::filesystem::path& scratch_file() {
  // The static initializer runs once, so every input of the process reuses one directory and one
  // file name.
  static const std::filesystem::path path = [] {
    platform::OsError error;
    if (!platform::create_unique_dir(platform::system_temp_dir(), ".tmp",
                                     &scratch_dir, &error)) {
      std::abort();
    }
    // Registered after scratch_dir was constructed, so at exit it runs before that path is
    // destroyed.
    std::atexit(remove_scratch_dir);
    return scratch_dir / "case.exitcode";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    // Truncation drops the previous input, and the enclosing block closes the file before the
    // reader opens it.
    std::ofstream out(scratch_file(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write stops here instead of showing up later as a false mismatch with the
    // reference.
    if (!out.flush()) std::abort();
  }
  const golden::GoldenExitCode got =
      golden::read_exit_code_file(scratch_file());
  const Expected want = reference(bytes);

  if (!want.utf8) {
    if (!got.read_error || got.parse_error) std::abort();
    // Only the end of the message is compared; what comes before it is left open.
    const std::string_view tail = ": stream did not contain valid UTF-8";
    if (!got.read_error->ends_with(tail)) std::abort();
    return 0;
  }
  if (got.read_error) std::abort();
  if (want.error_words) {
    // An absent parse_error compares unequal to any string, so a missing error aborts as well as a
    // wrong one.
    if (got.parse_error != "parse error: " + *want.error_words) std::abort();
  } else {
    if (got.parse_error || got.value != want.value) std::abort();
  }
  return 0;
}
