// The message of the failure a check raises, for tests of the checks.
#ifndef RUNNER_TESTING_FAILURE_OF_H_
#define RUNNER_TESTING_FAILURE_OF_H_

#include <string>

#include "runner/run/test_failure.h"

namespace runner::support {

// The message of the failure `body` raises; empty when it raises none.
template <typename Body>
std::string failure_of(Body body) {
  try {
    body();
  } catch (const TestFailure& failure) {
    return failure.message();
  }
  return "";
}

}  // namespace runner::support

#endif  // RUNNER_TESTING_FAILURE_OF_H_
