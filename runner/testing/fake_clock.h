// Test support: a clock that moves only when a test moves it, readable from
// any thread.
#ifndef RUNNER_TESTING_FAKE_CLOCK_H_
#define RUNNER_TESTING_FAKE_CLOCK_H_

#include <atomic>
#include <chrono>
#include <cstdint>

#include "runner/time/clock.h"
#include "runner/time/duration.h"

namespace runner::support {

class FakeClock final : public Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  TimePoint now() const override {
    return TimePoint(std::chrono::nanoseconds(ns_.load()));
  }
  void advance(Duration by) { ns_ += by.count(); }
  // Moves to `at` unless the clock is already past it.
  void advance_to(TimePoint at) {
    const std::int64_t target = at.time_since_epoch().count();
    if (target > ns_.load()) ns_ = target;
  }

 private:
  std::atomic<std::int64_t> ns_{1'000'000'000};
};

}  // namespace runner::support

#endif  // RUNNER_TESTING_FAKE_CLOCK_H_
