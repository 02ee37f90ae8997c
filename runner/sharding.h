// Splitting one run's tests across machines: the shard a run executes, read
// from the variables that distributed test systems and CI matrices set.
#ifndef RUNNER_SHARDING_H_
#define RUNNER_SHARDING_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace runner {

inline constexpr std::string_view kTotalShardsVariable = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexVariable = "TEST_SHARD_INDEX";
// Created by a run when set, to tell the caller that sharding is understood.
inline constexpr std::string_view kShardStatusFileVariable =
    "TEST_SHARD_STATUS_FILE";

// One of `total` parts of a run; `index` is below `total`.
struct Shard {
  std::size_t index = 0;
  std::size_t total = 1;
  friend bool operator==(const Shard&, const Shard&) = default;
};

// Reads the two shard variables. Neither set: true, *shard empty. Both
// numbers with the index below the total: true with the shard. Anything else
// (a value that is not a number, a total of 0, an index not below the total,
// only one of the two set): false with the message of an internal failure.
[[nodiscard]] bool read_shard(const platform::EnvReader& env,
                              std::optional<Shard>* shard, std::string* error);

// Whether the entry at `position` (0-based, in the catalogue-ordered
// selection, before any shuffle) runs in `shard`. Positions are dealt out in
// turn, so neighbouring tests, often alike in cost, land in different shards.
bool in_shard(std::size_t position, const Shard& shard);

}  // namespace runner

#endif  // RUNNER_SHARDING_H_
