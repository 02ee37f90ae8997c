// Where reports go: standard output in production, a string in tests. Every
// write is one locked piece, so concurrent uncaptured test output never splits
// it.
#ifndef RUNNER_OUTPUT_H_
#define RUNNER_OUTPUT_H_

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "runner/io_error.h"

namespace runner {

class Output {
 public:
  virtual ~Output() = default;
  // Writes the whole piece in one locked write.
  virtual IoStatus write(std::string_view bytes) = 0;
  virtual IoStatus flush() = 0;
};

// The process's standard output (unbuffered: flush is a no-op).
Output& stdout_output();

// Process-wide locks of the two standard streams, taken for every piece the
// runner, a formatter or the print facility writes there.
std::mutex& stdout_lock();
std::mutex& stderr_lock();

// Writes to the real standard error under its lock; errors are returned.
IoStatus write_stderr(std::string_view bytes);

// Holds every piece written to it until flush(), which hands them to
// `target` as one write: a report line built from several pieces (words,
// colour sequences) and a batch of listed lines each cost one system call.
// A piece of at least `pass_through` bytes is not copied: what is held goes
// out first, then the piece itself, in that order. The held bytes are
// dropped, not written, when it is destroyed.
class HeldOutput final : public Output {
 public:
  static constexpr std::size_t kHoldAll = static_cast<std::size_t>(-1);

  explicit HeldOutput(Output& target, std::size_t pass_through = kHoldAll)
      : target_(target), pass_through_(pass_through) {}
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  HeldOutput(HeldOutput&&) = delete;
  HeldOutput& operator=(HeldOutput&&) = delete;
  ~HeldOutput() override = default;

  IoStatus write(std::string_view bytes) override;
  // Writes what is held, if anything, to the target in one write. The target
  // itself is not flushed: a HeldOutput writing into another one leaves it
  // to gather its own batch. The bytes are let go even when the write fails:
  // part of them may be out already.
  IoStatus flush() override;
  std::size_t held_size() const { return held_.size(); }

 private:
  Output& target_;
  const std::size_t pass_through_;
  std::string held_;
};

}  // namespace runner

#endif  // RUNNER_OUTPUT_H_
