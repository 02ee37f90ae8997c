/*
 * Checks how the sharding variables are read and how positions are dealt out. The reading tests
 * never touch the process environment: env_of wraps a map as the reader that read_shard calls, and
 * a name absent from the map counts as unset. One table covers accepted values and the exact text
 * of each error, and a brute-force loop checks that the shards of a run neither overlap nor leave
 * a gap.
 */
#include "runner/sharding.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace runner {
namespace {

platform::EnvReader env_of(
    std::map<std::string, std::string, std::less<>> vars) {
  // The lambda owns the map, so the reader stays usable after env_of returns. std::less<> lets
  // find take the string_view without building a string.
  return [vars = std::move(vars)](
             std::string_view name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

TEST(ReadShard, NeitherVariableMeansNoSharding) {
  // Starts filled, so the test fails if read_shard leaves an old shard in place.
  std::optional<Shard> shard = Shard{1, 2};
  std::string error;
  ASSERT_TRUE(read_shard(env_of({}), &shard, &error));
  EXPECT_FALSE(shard.has_value());
}

// The `0` / `0` row also fixes the order of the checks, as index 0 is not below total 0 either.
// The 20-digit total consists of digits only but exceeds the largest 64-bit value, so it is
// refused for its size.
TEST(ReadShard, Values) {
  struct Case {
    std::optional<std::string> total, index;
    std::optional<Shard> shard;  // empty: an error with `message`
    std::string message;
  } const kCases[] = {
      {"3", "0", Shard{0, 3}, ""},
      {"3", "2", Shard{2, 3}, ""},
      {"1", "0", Shard{0, 1}, ""},
      {"007", "06", Shard{6, 7}, ""},
      {"3", "3", std::nullopt,
       "TEST_SHARD_INDEX is `3`, should be below TEST_TOTAL_SHARDS (`3`)."},
      {"2", "9", std::nullopt,
       "TEST_SHARD_INDEX is `9`, should be below TEST_TOTAL_SHARDS (`2`)."},
      {"0", "0", std::nullopt,
       "TEST_TOTAL_SHARDS is `0`, should be at least 1."},
      {"", "0", std::nullopt, "TEST_TOTAL_SHARDS is ``, should be a number."},
      {"three", "0", std::nullopt,
       "TEST_TOTAL_SHARDS is `three`, should be a number."},
      {"2x", "0", std::nullopt,
       "TEST_TOTAL_SHARDS is `2x`, should be a number."},
      {"3", "1 ", std::nullopt,
       "TEST_SHARD_INDEX is `1 `, should be a number."},
      {"3", "-1", std::nullopt,
       "TEST_SHARD_INDEX is `-1`, should be a number."},
      {"3", "+1", std::nullopt,
       "TEST_SHARD_INDEX is `+1`, should be a number."},
      {"3", " 1", std::nullopt,
       "TEST_SHARD_INDEX is ` 1`, should be a number."},
      {"99999999999999999999", "0", std::nullopt,
       "TEST_TOTAL_SHARDS is `99999999999999999999`, should be a number."},
      {"3", std::nullopt, std::nullopt,
       "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; set both to run "
       "one shard of the tests, or neither."},
      {std::nullopt, "0", std::nullopt,
       "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; set both to run "
       "one shard of the tests, or neither."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.total.value_or("(unset)") + " / " +
                 c.index.value_or("(unset)"));
    std::map<std::string, std::string, std::less<>> vars;
    if (c.total) vars["TEST_TOTAL_SHARDS"] = *c.total;
    if (c.index) vars["TEST_SHARD_INDEX"] = *c.index;
    std::optional<Shard> shard;
    std::string error;
    EXPECT_EQ(read_shard(env_of(vars), &shard, &error), c.shard.has_value());
    EXPECT_EQ(shard, c.shard);
    // For accepted rows the message is empty, which shows that success leaves error untouched.
    EXPECT_EQ(error, c.message);
  }
}

// 20 is not a multiple of 3 or 7, so the last turn is a partial one: with a total of 7, positions
// 14 to 19 reach shards 0 to 5 only.
TEST(InShard, EveryPositionInExactlyOneShard) {
  for (std::size_t total : {1u, 2u, 3u, 7u}) {
    for (std::size_t position = 0; position < 20; ++position) {
      int owners = 0;
      for (std::size_t index = 0; index < total; ++index) {
        if (in_shard(position, Shard{index, total})) ++owners;
      }
      EXPECT_EQ(owners, 1) << "position " << position << " of " << total;
    }
  }
}

}  // namespace
}  // namespace runner
