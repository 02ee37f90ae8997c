// The compiled terminal-description reader on arbitrary files, and the
// expansion of whatever colour strings it accepts. The input sits in a buffer
// of exactly its size, so any read past the end is caught by the sanitizer.
// What the reader accepts must also hold up to the format's own rules: no
// negative count, every standard section whole within what is read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runner/terminfo/terminfo_expand.h"
#include "runner/terminfo/terminfo_reader.h"

namespace {

std::int32_t get16(std::string_view bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<unsigned char>(bytes[at]) |
      static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8));
}

// Aborts unless an accepted description has sane counts and its standard
// section (names up to the limit read, booleans, numbers, offsets, table)
// fits in the bytes read; only a names field with nothing after it may be
// cut short.
void check_accepted(std::string_view bytes) {
  bytes = bytes.substr(0, runner::kMaxDescriptionRead);
  if (bytes.size() < 12) std::abort();
  const std::int32_t magic = get16(bytes, 0);
  if (magic != 0432 && magic != 01036) std::abort();
  std::array<std::int32_t, 5> counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts[i] = get16(bytes, 2 + 2 * i);
    if (counts[i] < 0) std::abort();
  }
  const auto size = [&](std::size_t i) {
    return static_cast<std::size_t>(counts[i]);
  };
  std::size_t end = 12 + std::min<std::size_t>(size(0), 512);
  if (end > bytes.size()) {
    // A names field cut short is accepted only when no section follows it.
    if (counts[1] != 0 || counts[2] != 0 || counts[3] != 0) std::abort();
    return;
  }
  end += size(1);
  // The pad byte before the numbers may be missing at the very end.
  const bool more = counts[2] > 0 || counts[3] > 0;
  if (more && (counts[0] + counts[1]) % 2 != 0) ++end;
  end += size(2) * (magic == 01036 ? 4 : 2);
  if (counts[3] > 0) end += size(3) * 2 + size(4);
  if (end > bytes.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  runner::TermInfo info;
  if (!runner::parse_terminfo(bytes, &info)) return 0;
  check_accepted(bytes);
  for (const auto& [name, capability] : info.strings) {
    // A string from the description is never longer than the file.
    if (capability.size() > size) std::abort();
    if (runner::literal_capability(capability).size() > capability.size()) {
      std::abort();
    }
    for (const int color : {0, 1, 7, 255}) {
      std::array<int, 9> params{color, color, color, color, color,
                                color, color, color, color};
      (void)runner::expand_capability(capability, params);
    }
  }
  return 0;
}
