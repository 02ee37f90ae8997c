// Test and run durations and the texts reports give them.
#ifndef RUNNER_TIME_DURATION_H_
#define RUNNER_TIME_DURATION_H_

#include <chrono>
#include <string>

namespace runner {

// Nanosecond resolution; whole seconds plus nanoseconds.
using Duration = std::chrono::nanoseconds;

// "0.512s": seconds with three decimals, ties to even.
std::string format_test_duration(Duration duration);
// "0.53s": seconds with two decimals, ties to even.
std::string format_run_duration(Duration duration);
// Seconds as the shortest round-trip decimal, positional: "0", "1.5",
// "0.00000025". Used by the JSON and JUnit reports.
std::string format_seconds_shortest(Duration duration);

}  // namespace runner

#endif  // RUNNER_TIME_DURATION_H_
