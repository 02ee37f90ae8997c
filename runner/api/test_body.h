// What runs around a registered test's body: the failures its non-fatal
// checks record, exceptions that escape it, and the threads it starts.
#ifndef RUNNER_API_TEST_BODY_H_
#define RUNNER_API_TEST_BODY_H_

#include <functional>
#include <thread>

#include "runner/failure_report.h"
#include "runner/test_types.h"

namespace runner {

// Runs `body` on the calling thread as the body of a registered test
// declared at `declared`. The test fails with every failure its non-fatal
// checks recorded, in order, each already reported at its own position; a
// failed check ends it as before; an exception escaping it is reported at
// `declared` with its type and message. A skip passes through to the runner.
TestResult run_test_body(const std::function<void()>& body,
                         SourcePosition declared);

// Starts a thread for a test: what it prints is captured with the test's
// output, and a check failing in it (fatal or not) or an exception escaping
// it fails the test that started it instead of ending the process. Join it
// before the test's body returns. An exception escaping it is reported at
// `position`. Called outside a registered test, a failure in the thread ends
// the process with a report naming the thread.
std::thread start_thread(std::function<void()> body,
                         SourcePosition position = SourcePosition::current());

}  // namespace runner

#endif  // RUNNER_API_TEST_BODY_H_
