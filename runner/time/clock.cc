/*
 * Wraps std::chrono::steady_clock in one stateless function-local static that callers share by
 * reference and never own.
 */
#include "runner/time/clock.h"

namespace runner {
namespace {

class RealClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

const Clock& real_clock() {
  static const RealClock clock;
  return clock;
}

}  // namespace runner
