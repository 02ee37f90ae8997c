/*
 * Reorders the selected entries in place, with a hash chain as the source of randomness.
 * names_hash first condenses the selection into one number; each step then hashes the previous
 * state together with that number, and the result is both the next state and the choice of the
 * entry to swap in. Any change to the hash, to the bytes fed into it or to the swap step changes
 * the order a given seed produces.
 */
#include "runner/shuffle.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace runner {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  // The block goes into v3 before the rounds and into v0 after them; both halves are part of
  // SipHash and must use the same block.
  void compress(std::uint64_t block, int rounds) {
    v3 ^= block;
    for (int r = 0; r < rounds; ++r)
      round();
    v0 ^= block;
  }
};

std::uint64_t load_le(std::string_view bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Without the unsigned char step, a byte of 0x80 or more would be sign-extended where char is
    // signed and would set all the higher bits.
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]))
             << (8 * i);
  }
  return value;
}

}  // namespace

namespace detail {

std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1,
                      std::string_view bytes, int compression_rounds,
                      int finalization_rounds) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
             k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  // For 10 bytes, full is 8: one whole block, then a last block with 2 bytes and the length 10 in
  // its top byte. At most 7 bytes remain, so that byte is free. An empty input still compresses
  // this last block.
  std::size_t full = bytes.size() - bytes.size() % 8;
  for (std::size_t pos = 0; pos < full; pos += 8) {
    s.compress(load_le(bytes.substr(pos), 8), compression_rounds);
  }
  // The last block holds the remaining bytes and the length's low byte on top.
  std::uint64_t last = load_le(bytes.substr(full), bytes.size() - full) |
                       (static_cast<std::uint64_t>(bytes.size()) << 56);
  s.compress(last, compression_rounds);
  s.v2 ^= 0xFF;
  for (int r = 0; r < finalization_rounds; ++r)
    s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::string_view bytes) {
  return siphash(0, 0, bytes, 1, 3);
}

void append_u64(std::string& bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    value >>= 8;
  }
}

std::uint64_t names_hash(const std::vector<SelectedEntry>& entries) {
  std::string bytes;
  append_u64(bytes, entries.size());
  for (const SelectedEntry& entry : entries) {
    append_u64(bytes, 2);
    bytes += entry.descriptor().name;
    bytes.push_back(static_cast<char>(0xFF));
    append_u64(
        bytes,
        entry.descriptor().name_alignment == NameAlignment::PadRight ? 1 : 0);
  }
  return siphash13(bytes);
}

}  // namespace detail

void shuffle_entries(std::uint64_t seed, std::vector<SelectedEntry>& entries) {
  // Taken once, before any swap, because the hash depends on the order of the entries.
  const std::uint64_t names = detail::names_hash(entries);
  std::uint64_t state = seed;
  const std::size_t n = entries.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::string block;
    detail::append_u64(block, state);
    detail::append_u64(block, names);
    state = detail::siphash13(block);
    // Picks from the entries not yet placed, i to n - 1. With n = 5, i = 2 and a state of 14, 14 %
    // 3 is 2 and j is 4. The divisor is at least 1, as i stays below n.
    std::size_t j = i + static_cast<std::size_t>(state % (n - i));
    std::swap(entries[i], entries[j]);
  }
}

}  // namespace runner
