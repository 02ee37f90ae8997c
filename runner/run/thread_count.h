// How many tests may run at once when --test-threads does not say: the
// GOLDEN_TEST_THREADS variable, else the processor count.
#ifndef RUNNER_RUN_THREAD_COUNT_H_
#define RUNNER_RUN_THREAD_COUNT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace runner {

// The number of tests that may run at once without --test-threads: the
// GOLDEN_TEST_THREADS value, else the processor count. False with the
// message of the internal failure the run loop raises when the variable is
// malformed.
[[nodiscard]] bool default_concurrency(const platform::EnvReader& env,
                                       std::size_t* count, std::string* error);

// Exported for tests only.
namespace detail {

// The value of GOLDEN_TEST_THREADS as a thread count: an optional "+" and
// decimal digits, not zero, at most 2^64-1. Nothing when malformed.
std::optional<std::size_t> parse_thread_count(std::string_view text);

}  // namespace detail
}  // namespace runner

#endif  // RUNNER_RUN_THREAD_COUNT_H_
