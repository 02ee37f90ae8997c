/*
 * Feeds parse_terminfo descriptions built in memory and checks whether it accepts them and what it
 * then reports. The starting point is the small colour description, whose 16-bit form is 804 bytes
 * and ends in a 24-byte string table. The tests cut it, overwrite single fields or append an
 * extended section. Several expected values rest on that exact layout, so a change to the helper's
 * names or strings means working them out again.
 */
#include "runner/terminfo/terminfo_reader.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "runner/terminfo/testing/compiled_description.h"

namespace runner {
namespace {

using support::colour_description;
using support::compiled_description;
using support::Description;
using support::kGenericBool;
using support::kSetab;
using support::kSgr0;
using support::put16;

TEST(TerminfoReader, ParsesBothNumberFormats) {
  // 0x10000 has a zero low half, so the last case passes only if the reader takes all 32 bits of
  // the number; a 16-bit read would give 0.
  struct Case {
    bool extended;
    int colors;
  } const kCases[] = {{false, 8}, {true, 8}, {true, 0x10000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.colors);
    TermInfo info;
    ASSERT_TRUE(
        parse_terminfo(compiled_description(c.extended, c.colors), &info));
    EXPECT_EQ(info.colors, c.colors);
    EXPECT_EQ(info.strings["setaf"], "\x1b[3%p1%dm");
    EXPECT_EQ(info.strings["setab"], "\x1b[4%p1%dm");
    EXPECT_EQ(info.strings["sgr0"], "\x1b[m");
    EXPECT_FALSE(info.strings.contains("op"));
  }
}

TEST(TerminfoReader, RejectsEveryTruncationAndBadMagic) {
  const std::string whole = compiled_description(false, 8);
  // The string table comes last and the header gives its size, so even 803 of the 804 bytes must
  // be refused. The full length is valid and left out.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    TermInfo info;
    EXPECT_FALSE(parse_terminfo(whole.substr(0, size), &info)) << size;
  }
  std::string bad = whole;
  bad[0] = 'X';
  TermInfo info;
  EXPECT_FALSE(parse_terminfo(bad, &info));
}

// Packs the counts that open an extended section as five 16-bit words, 10 bytes in all. The data
// they announce is up to the caller to append.
std::string extended_header(int bools, int numbers, int strings, int usage,
                            int table) {
  std::string bytes;
  for (const int value : {bools, numbers, strings, usage, table}) {
    put16(bytes, value);
  }
  return bytes;
}

// Damage is refused as the reference library refuses it, and nothing else:
// a damaged file must never shift the string table under the colour words.
TEST(TerminfoReader, HoldsDescriptionsToTheLibrarysRules) {
  const std::string good = compiled_description(false, 8);
  // Overwrites one 16-bit field in a copy, low byte first: 362 becomes 0x6A 0x01. The length stays
  // the same, so a raised count asks for bytes that are not there.
  const auto with16 = [&](std::size_t at, int value) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    return bytes;
  };
  const auto with_tail = [](std::string tail, bool extended_numbers = false) {
    Description d = colour_description(extended_numbers, 8);
    d.tail = std::move(tail);
    return d.build();
  };
  // Offsets of the header fields and of the sgr0 offset (the first string).
  constexpr std::size_t kNames = 2, kBools = 4, kNumbers = 6, kStrings = 8,
                        kTable = 10;
  // Counts back from the end: 804 less the 24-byte table and 361 two-byte offsets is 58, where the
  // offsets start, and entry 39 lies 78 bytes further, at 136. The map orders strings by index,
  // which puts sgr0 first in the table.
  const std::size_t sgr0_offset =
      good.size() - 24 - 2 * (kSetab + 1) + 2 * kSgr0;
  // The intact file has 14 numbers and 361 strings, so 15 or 362 needs two bytes too many. The
  // extended table of 4096 bytes fits the read limit and fails on the format's own limit alone,
  // while the one of 32000 ends at 842 + 32000 = 32842, past 32768.
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
    const char* sgr0;  // when accepted: sgr0, or nullptr for absent
  } const kCases[] = {
      {"intact", good, true, "\x1b[m"},
      {"negative names size", with16(kNames, -3), false, nullptr},
      {"negative boolean count", with16(kBools, -1), false, nullptr},
      {"number count one too many", with16(kNumbers, 15), false, nullptr},
      {"string count one too many", with16(kStrings, 362), false, nullptr},
      {"string count beyond any entry", with16(kStrings, 16384), false,
       nullptr},
      {"table larger than the file", with16(kTable, 25), false, nullptr},
      {"table smaller: the last string loses its NUL", with16(kTable, 23), true,
       "\x1b[m"},
      {"offset at the end of the table: absent", with16(sgr0_offset, 24), true,
       nullptr},
      {"offset past the table: absent", with16(sgr0_offset, 25), true, nullptr},
      {"offset negative but no marker: absent", with16(sgr0_offset, -3), true,
       nullptr},
      {"offset cancelled", with16(sgr0_offset, -2), true, nullptr},
      {"the last string without NUL: absent",
       good.substr(0, good.size() - 1) + "m", true, "\x1b[m"},
      {"short tail: no extended section", with_tail("\1\2\3"), true, "\x1b[m"},
      {"empty extended section", with_tail(extended_header(0, 0, 0, 0, 0)),
       true, "\x1b[m"},
      {"extended count negative", with_tail(extended_header(0, -1, 0, 0, 0)),
       false, nullptr},
      {"extended booleans cut",
       with_tail(extended_header(3, 0, 0, 0, 0) + "\1"), false, nullptr},
      {"extended names beyond any entry",
       with_tail(extended_header(8192, 4096, 4096, 0, 0)), false, nullptr},
      {"extended table complete",
       with_tail(extended_header(0, 0, 0, 0, 4000) + std::string(4000, 'x')),
       true, "\x1b[m"},
      {"extended table at the limit of the 16-bit format",
       with_tail(extended_header(0, 0, 0, 0, 4096) + std::string(4096, 'x')),
       false, nullptr},
      {"extended table under the limit of the 32-bit format",
       with_tail(extended_header(0, 0, 0, 0, 30000) + std::string(30000, 'x'),
                 true),
       true, "\x1b[m"},
      {"extended table ending past what is read",
       with_tail(extended_header(0, 0, 0, 0, 32000) + std::string(32000, 'x'),
                 true),
       false, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TermInfo info;
    ASSERT_EQ(parse_terminfo(c.bytes, &info), c.accepted);
    if (!c.accepted) continue;
    if (c.sgr0 == nullptr) {
      EXPECT_FALSE(info.strings.contains("sgr0"));
    } else {
      EXPECT_EQ(info.strings["sgr0"], c.sgr0);
    }
  }
}

TEST(TerminfoReader, ReadsTheGenericFlagAndCancelledNumbers) {
  Description d = colour_description(true, -2);
  d.bools.assign(kGenericBool + 1, '\0');
  d.bools[kGenericBool] = '\1';
  TermInfo info;
  ASSERT_TRUE(parse_terminfo(d.build(), &info));
  EXPECT_TRUE(info.generic);
  EXPECT_EQ(info.colors, std::nullopt);
  d.bools[kGenericBool] = '\xfe';  // cancelled
  // The same info is filled again, so this also requires the parser to replace the true left by
  // the first call.
  ASSERT_TRUE(parse_terminfo(d.build(), &info));
  EXPECT_FALSE(info.generic);
}

}  // namespace
}  // namespace runner
