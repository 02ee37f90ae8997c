/*
 * Turns the two sharding variables into an optional shard and deals test positions out to shards.
 * read_shard stops at the first problem it finds, with a message in *error, and stores a shard
 * only once both values have parsed and passed the range checks. in_shard relies on those checks,
 * since it divides by the total without testing it.
 */
#include "runner/sharding.h"

#include <charconv>
#include <system_error>

namespace runner {
namespace {

// Plain decimal digits only: a sign, blanks or an empty value do not read.
bool read_count(std::string_view text, std::size_t* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is not a digit, so `2x` reads 2 but leaves stop
  // short of end. A number too large for size_t comes back as an error status.
  auto [stop, status] = std::from_chars(text.data(), end, *value);
  return status == std::errc() && stop == end;
}

std::string not_a_number(std::string_view variable, std::string_view value) {
  return std::string(variable) + " is `" + std::string(value) +
         "`, should be a number.";
}

}  // namespace

bool read_shard(const platform::EnvReader& env, std::optional<Shard>* shard,
                std::string* error) {
  shard->reset();
  const std::optional<std::string> total_text = env(kTotalShardsVariable);
  const std::optional<std::string> index_text = env(kShardIndexVariable);
  if (!total_text && !index_text) return true;
  if (!total_text || !index_text) {
    const std::string_view set =
        total_text ? kTotalShardsVariable : kShardIndexVariable;
    const std::string_view missing =
        total_text ? kShardIndexVariable : kTotalShardsVariable;
    *error = std::string(set) + " is set but " + std::string(missing) +
             " is not; set both to run one shard of the tests, or neither.";
    return false;
  }
  Shard result;
  if (!read_count(*total_text, &result.total)) {
    *error = not_a_number(kTotalShardsVariable, *total_text);
    return false;
  }
  if (!read_count(*index_text, &result.index)) {
    *error = not_a_number(kShardIndexVariable, *index_text);
    return false;
  }
  // Tested before the index, because with a total of 0 the next check would reject every index and
  // blame the wrong variable.
  if (result.total == 0) {
    *error =
        std::string(kTotalShardsVariable) + " is `0`, should be at least 1.";
    return false;
  }
  if (result.index >= result.total) {
    *error = std::string(kShardIndexVariable) + " is `" + *index_text +
             "`, should be below " + std::string(kTotalShardsVariable) + " (`" +
             *total_text + "`).";
    return false;
  }
  *shard = result;
  return true;
}

bool in_shard(std::size_t position, const Shard& shard) {
  // With a total of 3, index 2 takes positions 2, 5, 8 and so on.
  return position % shard.total == shard.index;
}

}  // namespace runner
