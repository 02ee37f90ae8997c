// The seeded shuffle of the run order, and the keyed hash behind it: SipHash
// with configurable round counts over the selected names.
#ifndef RUNNER_SHUFFLE_H_
#define RUNNER_SHUFFLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runner/selection.h"

namespace runner {

// SipHash-1-3 keyed shuffle; the same seed and names give the same order.
void shuffle_entries(std::uint64_t seed, std::vector<SelectedEntry>& entries);

// The parts of the shuffle, exported for its tests only.
namespace detail {

// SipHash-c-d of `bytes` under the key (k0, k1), as defined by its authors;
// c = 2, d = 4 is the common variant, the shuffle uses c = 1, d = 3.
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1,
                      std::string_view bytes, int compression_rounds,
                      int finalization_rounds);

// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::string_view bytes);

// Appends `value` as 8 bytes, least significant first.
void append_u64(std::string& bytes, std::uint64_t value);

// The hash over the entries' count, then per entry the number 2, the name's
// bytes, the byte 0xFF and the name alignment (0 none, 1 pad right).
std::uint64_t names_hash(const std::vector<SelectedEntry>& entries);

}  // namespace detail
}  // namespace runner

#endif  // RUNNER_SHUFFLE_H_
