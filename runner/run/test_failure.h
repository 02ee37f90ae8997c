// What a failed check throws to end its test: the run loop catches it on the
// test's thread, after the check has written its failure report.
#ifndef RUNNER_RUN_TEST_FAILURE_H_
#define RUNNER_RUN_TEST_FAILURE_H_

#include <string>
#include <utility>

namespace runner {

// The payload is the message text.
class TestFailure {
 public:
  explicit TestFailure(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace runner

#endif  // RUNNER_RUN_TEST_FAILURE_H_
