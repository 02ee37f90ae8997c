// The monotonic clock behind every duration.
#ifndef RUNNER_TIME_CLOCK_H_
#define RUNNER_TIME_CLOCK_H_

#include <chrono>

namespace runner {

// A seam so tests can drive time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

// The process's real monotonic clock.
const Clock& real_clock();

}  // namespace runner

#endif  // RUNNER_TIME_CLOCK_H_
