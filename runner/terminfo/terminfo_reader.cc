#include "runner/terminfo/terminfo_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace runner {
namespace {

constexpr int kLegacyMagic = 0432;
constexpr int kExtendedNumbersMagic = 01036;
// Longest names field read; the rest of a longer one is not skipped, so the
// sections after it are read where the shorter field would have ended.
constexpr std::size_t kMaxNamesSize = 512;
// Counts of offsets and table sizes from half of these on are refused, as no
// writer of the format produces them: one limit per number format.
constexpr std::int32_t kMaxLegacyEntrySize = 4096;
constexpr std::int32_t kMaxExtendedEntrySize = 32768;

// Positions in the fixed capability order of compiled descriptions.
constexpr std::size_t kGenericBool = 6;
constexpr std::size_t kColorsNumber = 13;
struct StringCap {
  std::size_t index;
  const char* name;
};
constexpr StringCap kStringCaps[] = {
    {5, "clear"}, {10, "cup"}, {11, "cud1"},   {12, "home"},  {39, "sgr0"},
    {131, "sgr"}, {297, "op"}, {359, "setaf"}, {360, "setab"}};

// Reads forward through the description. A read that asks for more than is
// left takes what is left and reports the shortfall, so a section that is
// cut short fails while a skipped pad byte at the very end does not.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  // The next `count` bytes, or nothing when fewer are left (the cursor then
  // stands at the end).
  std::optional<std::string_view> take(std::size_t count) {
    const std::size_t left = bytes_.size() - pos_;
    if (count > left) {
      pos_ = bytes_.size();
      return std::nullopt;
    }
    const std::string_view taken = bytes_.substr(pos_, count);
    pos_ += count;
    return taken;
  }
  // Skips the pad byte that keeps what follows on an even offset.
  void align(std::int64_t size_so_far) {
    if (size_so_far % 2 != 0) (void)take(1);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::int32_t i16(std::string_view bytes, std::size_t pos) {
  const auto lo =
      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos]));
  const auto hi =
      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[pos + 1]));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
}

std::int32_t i32(std::string_view bytes, std::size_t pos) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[pos + i]);
  }
  return static_cast<std::int32_t>(value);
}

// The capability at `offset` in `table`: nothing when the offset marks it
// absent or cancelled, points outside the table, or no NUL ends it there.
// The reference library treats those the same way, with no error.
std::optional<std::string> string_at(std::int32_t offset,
                                     std::string_view table) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) {
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(offset);
  const std::size_t end = table.find('\0', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(table.substr(start, end - start));
}

// The extended section that may follow the standard one: only checked, as
// colour needs none of its user-defined capabilities.
bool valid_extended_section(Cursor& in, std::size_t number_size,
                            std::int32_t max_entry_size) {
  const std::optional<std::string_view> header = in.take(10);
  if (!header.has_value()) return true;  // no extended section
  const std::int32_t bool_count = i16(*header, 0);
  const std::int32_t number_count = i16(*header, 2);
  const std::int32_t string_count = i16(*header, 4);
  const std::int32_t string_usage = i16(*header, 6);
  const std::int32_t table_size = i16(*header, 8);
  if (bool_count < 0 || number_count < 0 || string_count < 0 ||
      string_usage < 0 || table_size < 0) {
    return false;
  }
  const std::int32_t names = bool_count + number_count + string_count;
  if (names >= max_entry_size / 2 || string_usage >= max_entry_size ||
      table_size >= max_entry_size) {
    return false;
  }
  if (bool_count > 0 && !in.take(static_cast<std::size_t>(bool_count))) {
    return false;
  }
  in.align(bool_count);
  if (number_count > 0 &&
      !in.take(static_cast<std::size_t>(number_count) * number_size)) {
    return false;
  }
  const std::int32_t offsets = string_count + names;
  if (offsets >= max_entry_size / 2) return false;
  if (offsets > 0 && !in.take(static_cast<std::size_t>(offsets) * 2)) {
    return false;
  }
  return table_size == 0 || in.take(static_cast<std::size_t>(table_size));
}

}  // namespace

bool parse_terminfo(std::string_view bytes, TermInfo* info) {
  Cursor in(bytes.substr(0, kMaxDescriptionRead));
  const std::optional<std::string_view> header = in.take(12);
  if (!header.has_value()) return false;
  const std::int32_t magic = i16(*header, 0);
  std::size_t number_size = 0;
  if (magic == kLegacyMagic) {
    number_size = 2;
  } else if (magic == kExtendedNumbersMagic) {
    number_size = 4;
  } else {
    return false;
  }
  const std::int32_t max_entry_size =
      number_size == 2 ? kMaxLegacyEntrySize : kMaxExtendedEntrySize;
  const std::int32_t names_size = i16(*header, 2);
  const std::int32_t bool_count = i16(*header, 4);
  const std::int32_t number_count = i16(*header, 6);
  const std::int32_t string_count = i16(*header, 8);
  const std::int32_t table_size = i16(*header, 10);
  if (names_size < 0 || bool_count < 0 || number_count < 0 ||
      string_count < 0 || table_size < 0 ||
      string_count * 2 >= max_entry_size) {
    return false;
  }

  // A names field cut short is no fault by itself; what follows then is.
  (void)in.take(std::min(kMaxNamesSize, static_cast<std::size_t>(names_size)));
  const std::optional<std::string_view> bools =
      in.take(static_cast<std::size_t>(bool_count));
  if (!bools.has_value()) return false;
  in.align(static_cast<std::int64_t>(names_size) + bool_count);
  const std::optional<std::string_view> numbers =
      in.take(static_cast<std::size_t>(number_count) * number_size);
  if (!numbers.has_value()) return false;

  TermInfo parsed;
  if (bools->size() > kGenericBool) {
    const auto value = static_cast<unsigned char>((*bools)[kGenericBool]);
    parsed.generic = value != 0 && value != 0xFE;  // 0xFE: cancelled
  }
  if (static_cast<std::size_t>(number_count) > kColorsNumber) {
    const std::size_t at = kColorsNumber * number_size;
    const std::int32_t colors =
        number_size == 2 ? i16(*numbers, at) : i32(*numbers, at);
    if (colors != -1 && colors != -2) parsed.colors = colors;
  }

  if (string_count > 0) {
    const std::optional<std::string_view> offsets =
        in.take(static_cast<std::size_t>(string_count) * 2);
    if (!offsets.has_value()) return false;
    const std::optional<std::string_view> table =
        in.take(static_cast<std::size_t>(table_size));
    if (!table.has_value()) return false;
    for (const StringCap& cap : kStringCaps) {
      if (cap.index >= static_cast<std::size_t>(string_count)) continue;
      std::optional<std::string> value =
          string_at(i16(*offsets, 2 * cap.index), *table);
      if (value.has_value())
        parsed.strings.emplace(cap.name, std::move(*value));
    }
  }

  in.align(table_size);
  if (!valid_extended_section(in, number_size, max_entry_size)) return false;
  *info = std::move(parsed);
  return true;
}

}  // namespace runner
