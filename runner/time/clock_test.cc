/*
 * Takes two successive real-clock readings; equal ones pass, since ticks may be coarse.
 */
#include "runner/time/clock.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(RealClock, NeverGoesBack) {
  const auto first = real_clock().now();
  const auto second = real_clock().now();
  EXPECT_LE(first, second);
}

}  // namespace
}  // namespace runner
