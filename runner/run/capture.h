// Output capture: the print facility of test bodies and the per-thread sink
// that collects what a test prints.
#ifndef RUNNER_RUN_CAPTURE_H_
#define RUNNER_RUN_CAPTURE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "runner/captured_bytes.h"
#include "runner/failure_report.h"

namespace runner {

// The bytes one test printed, both streams in the order written. Shared by the
// test's thread, the threads it starts and the runner; safe to use from any of
// them.
class CapturedOutput {
 public:
  void append(std::string_view bytes);
  std::string contents() const;
  // Hands each piece of the bytes so far to `visit`, in order, under the lock.
  void for_each_piece(const std::function<void(std::string_view)>& visit) const;
  // Moves the bytes out, leaving the buffer empty: a finished test's output
  // is never copied.
  CapturedBytes take();

 private:
  mutable std::mutex mu_;
  CapturedBytes bytes_;  // Guarded by mu_.
};

using CaptureSink = std::shared_ptr<CapturedOutput>;

// Makes `sink` the calling thread's capture sink (null: none) and returns the
// previous one. A thread that sets a sink clears it again before it ends: the
// sink is not released at the thread's exit.
CaptureSink set_capture_sink(CaptureSink sink);
// The calling thread's capture sink, or null.
CaptureSink current_capture_sink();

// The print facility: to the calling thread's sink when it has one, else to
// the real stream under its lock. Errors of the real stream are ignored.
void print_out(std::string_view bytes);
void print_err(std::string_view bytes);

// Writes the failure report of `message` raised at `position` on the calling
// thread: to its capture sink when it has one, else to standard error.
void write_failure_report(std::string_view message, SourcePosition position);

// Routes std::cout, std::clog and std::cerr through the print facility.
// Idempotent; stays in place for the rest of the process (with no sink set the
// streams write straight to the real descriptors, unbuffered).
void install_capture_streams();

// Starts a thread that inherits the caller's capture sink, so what it prints
// lands in the same test's output.
std::thread spawn_thread(std::function<void()> body);

}  // namespace runner

#endif  // RUNNER_RUN_CAPTURE_H_
