// The environment variables the runner reads and the exit statuses of a test
// executable: one list, for the runner and for the tests that run it.
#ifndef RUNNER_VARIABLES_H_
#define RUNNER_VARIABLES_H_

#include <string_view>

#include "runner/sharding.h"
#include "runner/time/time_limits.h"

namespace runner {

inline constexpr std::string_view kUnlockVariable = "GOLDEN_ALLOW_UNSTABLE";
inline constexpr std::string_view kNoCaptureVariable = "GOLDEN_NOCAPTURE";
inline constexpr std::string_view kShuffleVariable = "GOLDEN_SHUFFLE";
inline constexpr std::string_view kShuffleSeedVariable = "GOLDEN_SHUFFLE_SEED";
inline constexpr std::string_view kThreadsVariable = "GOLDEN_TEST_THREADS";
inline constexpr std::string_view kBacktraceVariable = "GOLDEN_BACKTRACE";
// Read by golden testing (runner/golden): update mode, kept sandboxes.
inline constexpr std::string_view kGoldenUpdateVariable = "GOLDEN_UPDATE";
inline constexpr std::string_view kKeepSandboxVariable = "GOLDEN_KEEP_SANDBOX";

// Every variable the runner reads (the time limits and the shard variables
// are named beside the code that reads them).
inline constexpr std::string_view kRunnerVariables[] = {
    kUnlockVariable,       kNoCaptureVariable,       kShuffleVariable,
    kShuffleSeedVariable,  kThreadsVariable,         kBacktraceVariable,
    kUnitTimeVariable,     kIntegrationTimeVariable, kDoctestTimeVariable,
    kTotalShardsVariable,  kShardIndexVariable,      kShardStatusFileVariable,
    kGoldenUpdateVariable, kKeepSandboxVariable,
};

// Exit statuses of a test executable.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 101;

}  // namespace runner

#endif  // RUNNER_VARIABLES_H_
