/*
 * Tests the shuffle from the bottom up: the hash against published vectors, the byte layout that
 * feeds it, and the order that comes out. The lists are built by entries_named, which records each
 * entry's starting place in its sequence, so a test can tell afterwards where an entry came from.
 * One test pins the complete order for seed 1 and fails if any stage changes its result, while the
 * others check properties that hold whatever the order is.
 */
#include "runner/shuffle.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/selection.h"
#include "runner/testing/catalogue_names.h"

namespace runner {
namespace {

using support::kCatalogueNames;
using support::names_of;

std::vector<SelectedEntry> entries_named(
    const std::vector<std::string>& names) {
  std::vector<SelectedEntry> entries;
  for (const std::string& name : names) {
    SelectedEntry entry;
    entry.adjust().name = name;
    // Read before the push, so the sequence numbers are 0, 1, 2 and so on, equal to the index in
    // names.
    entry.sequence = entries.size();
    entries.push_back(entry);
  }
  return entries;
}

// The reference SipHash-2-4 vectors: key 00 01 .. 0f, message 00 01 .. n-1.
TEST(SipHash, ReferenceVectors24) {
  // The key bytes 00 to 07 read as a little-endian number, so the first byte is the lowest; k1
  // holds 08 to 0f in the same way.
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  const std::uint64_t kExpected[] = {
      0x726fdb47dd0e0e31ULL, 0x74f839c593dc67fdULL, 0x0d6c8009d9a94f5aULL,
      0x85676696d7fb7e2dULL, 0xcf2794e0277187b7ULL, 0x18765564cd99a68dULL,
      0xcbc9466e58fee3ceULL, 0xab0200f58b01d137ULL, 0x93f5f5799a932462ULL,
      0x9e0082df0ba9e4b0ULL, 0x7a5dbbc594ddb9f3ULL, 0xf4b32f46226bada7ULL,
      0x751e8fbc860ee5fbULL, 0x14ea5627c0843d90ULL, 0xf723ca908e7af2eeULL,
      0xa129ca6149be45e5ULL,
  };
  std::string message;
  // The message starts empty and grows by one byte a turn, up to 15 bytes. That covers a last
  // block with no message bytes (lengths 0 and 8), a partial block alone, and a whole block
  // followed by a partial one.
  for (std::uint64_t expected : kExpected) {
    SCOPED_TRACE(message.size());
    EXPECT_EQ(detail::siphash(k0, k1, message, 2, 4), expected);
    // The new byte's value is the length before the push, which gives the message 00, 01, 02 and
    // so on.
    message.push_back(static_cast<char>(message.size()));
  }
}

TEST(Shuffle, SeedOneOverTheCatalogue) {
  std::vector<SelectedEntry> entries = entries_named(kCatalogueNames);
  shuffle_entries(1, entries);
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{
                                   "golden_setup",
                                   "golden_session_resume_empty",
                                   "golden_stop_all",
                                   "golden_list_empty",
                                   "golden_deliver",
                                   "golden_cleanup_session_empty",
                                   "golden_unknown_cmd",
                                   "golden_stop_nonexistent",
                                   "golden_deliver_no_target",
                               }));
  // Entries move whole: each keeps its own sequence number.
  for (const SelectedEntry& entry : entries) {
    EXPECT_EQ(kCatalogueNames[entry.sequence], entry.descriptor().name);
  }
}

// The two lists are built separately, so equal orders can come only from the seed and the names.
// The seeds include both ends of the 64-bit range.
TEST(Shuffle, SameSeedAndNamesGiveSameOrder) {
  for (std::uint64_t seed :
       {std::uint64_t{0}, std::uint64_t{2}, std::uint64_t{12345}, UINT64_MAX}) {
    SCOPED_TRACE(seed);
    std::vector<SelectedEntry> first = entries_named(kCatalogueNames);
    std::vector<SelectedEntry> second = entries_named(kCatalogueNames);
    shuffle_entries(seed, first);
    shuffle_entries(seed, second);
    EXPECT_EQ(names_of(first), names_of(second));
    std::vector<std::string> sorted = names_of(first);
    std::sort(sorted.begin(), sorted.end());
    // Sorting the result must give back the catalogue, so no name was lost or doubled. This needs
    // kCatalogueNames itself to be in sorted order.
    EXPECT_EQ(sorted, kCatalogueNames);
  }
}

// With no entries the loop body never runs, so there is no remainder by zero. With one entry the
// remainder by 1 is 0, and the entry is swapped with itself.
TEST(Shuffle, EmptyAndSingleLists) {
  std::vector<SelectedEntry> none;
  shuffle_entries(1, none);
  EXPECT_TRUE(none.empty());
  std::vector<SelectedEntry> one = entries_named({"golden_setup"});
  shuffle_entries(1, one);
  EXPECT_EQ(names_of(one), std::vector<std::string>{"golden_setup"});
}

// The names hash covers the count, every name and its alignment, so a
// different selection gives an unrelated order.
TEST(Shuffle, NamesHashDependsOnNamesAndAlignment) {
  std::vector<SelectedEntry> entries = entries_named(kCatalogueNames);
  const std::uint64_t base = detail::names_hash(entries);

  std::vector<SelectedEntry> fewer(entries.begin(), entries.end() - 1);
  EXPECT_NE(detail::names_hash(fewer), base);

  std::vector<SelectedEntry> padded = entries;
  // Only the alignment number of the first entry changes, from 0 to 1; the count and the names
  // stay the same.
  padded[0].adjust().name_alignment = NameAlignment::PadRight;
  EXPECT_NE(detail::names_hash(padded), base);

  // The 0xFF after each name keeps "ab","c" apart from "a","bc".
  EXPECT_NE(detail::names_hash(entries_named({"ab", "c"})),
            detail::names_hash(entries_named({"a", "bc"})));

  // The bytes are exactly: count, then 2, name, 0xFF, alignment per entry.
  std::string bytes;
  detail::append_u64(bytes, 1);
  detail::append_u64(bytes, 2);
  bytes += "golden_setup";
  bytes.push_back(static_cast<char>(0xFF));
  // An entry whose alignment was never set must hash as 0, the value for anything other than
  // PadRight.
  detail::append_u64(bytes, 0);
  EXPECT_EQ(detail::names_hash(entries_named({"golden_setup"})),
            detail::siphash13(bytes));
}

TEST(AppendU64, LittleEndian) {
  std::string bytes;
  // All eight bytes differ, so a swapped, repeated or dropped byte shows up in the comparison.
  detail::append_u64(bytes, 0x0102030405060708ULL);
  EXPECT_EQ(bytes, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
}

}  // namespace
}  // namespace runner
