/*
 * Pulls the colour count and a fixed set of control strings out of a compiled terminal description
 * held in memory. parse_terminfo reads a 12-byte header, works out from its counts where the
 * numbers, string offsets and string table begin, and checks that the whole layout fits before it
 * reads further. Results gather in a local TermInfo that is moved to the caller at the very end,
 * so a false return leaves *info untouched.
 */
#include "runner/console/terminfo_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace runner {
namespace {

constexpr int kLegacyMagic = 0432;
constexpr int kExtendedNumbersMagic = 01036;
// Index of "colors" among the numbers, and of the strings colour needs, in
// the fixed capability order of compiled descriptions.
constexpr std::size_t kColorsIndex = 13;
struct StringCap {
  std::size_t index;
  const char* name;
};
constexpr StringCap kStringCaps[] = {
    {39, "sgr0"}, {131, "sgr"}, {297, "op"}, {359, "setaf"}, {360, "setab"}};

// Little-endian reader that never steps outside the bytes it was given.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool has(std::size_t pos, std::size_t count) const {
    // Comparing count with the bytes left avoids the wrap-around that pos + count could have.
    return pos <= bytes_.size() && count <= bytes_.size() - pos;
  }
  std::int32_t i16(std::size_t pos) const {
    const auto value =
        static_cast<std::uint16_t>(byte(pos) | (byte(pos + 1) << 8));
    return static_cast<std::int16_t>(value);
  }
  std::int32_t i32(std::size_t pos) const {
    const std::uint32_t value = byte(pos) | (byte(pos + 1) << 8) |
                                (byte(pos + 2) << 16) | (byte(pos + 3) << 24);
    return static_cast<std::int32_t>(value);
  }

 private:
  // Makes no range check, so has() must have covered pos before. The cast keeps a byte such as
  // 0xFF at 255; as a negative char it would spoil the bits joined in i16 and i32.
  std::uint32_t byte(std::size_t pos) const {
    return static_cast<unsigned char>(bytes_[pos]);
  }
  std::string_view bytes_;
};

}  // namespace

bool parse_terminfo(std::string_view bytes, TermInfo* info) {
  const Reader r(bytes);
  if (!r.has(0, 12)) return false;
  const std::int32_t magic = r.i16(0);
  std::size_t number_size = 0;
  if (magic == kLegacyMagic) {
    number_size = 2;
  } else if (magic == kExtendedNumbersMagic) {
    number_size = 4;
  } else {
    return false;
  }
  std::array<std::size_t, 5> counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::int32_t value = r.i16(2 + 2 * i);
    if (value < 0) return false;
    counts[i] = static_cast<std::size_t>(value);
  }
  const auto [names_size, bool_count, number_count, string_count, table_size] =
      counts;
  std::size_t pos = 12 + names_size + bool_count;
  // Numbers start at an even offset: 16 name bytes and 1 boolean give 12 + 16 + 1 = 29, which
  // moves on to 30.
  if (pos % 2 != 0) ++pos;
  const std::size_t numbers_at = pos;
  pos += number_count * number_size;
  const std::size_t offsets_at = pos;
  pos += string_count * 2;
  const std::size_t table_at = pos;
  if (!r.has(table_at, table_size)) return false;

  TermInfo parsed;
  if (number_count > kColorsIndex) {
    const std::size_t at = numbers_at + kColorsIndex * number_size;
    const std::int32_t colors = number_size == 2 ? r.i16(at) : r.i32(at);
    if (colors >= 0) parsed.colors = colors;
  }
  const std::string_view table = bytes.substr(table_at, table_size);
  for (const StringCap& cap : kStringCaps) {
    // A description may stop before this index; the capability is then left out and parsing goes
    // on.
    if (cap.index >= string_count) continue;
    const std::int32_t offset = r.i16(offsets_at + 2 * cap.index);
    if (offset < 0) continue;  // absent or cancelled
    const auto start = static_cast<std::size_t>(offset);
    // A start beyond the table makes find return npos, so the next line refuses it before substr
    // could throw.
    const std::size_t end = table.find('\0', start);
    if (start >= table.size() || end == std::string_view::npos) return false;
    parsed.strings.emplace(cap.name, table.substr(start, end - start));
  }
  *info = std::move(parsed);
  return true;
}

}  // namespace runner
