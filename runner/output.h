// Where reports go: standard output in production, a string in tests. Every
// write is one locked piece, so concurrent uncaptured test output never splits
// it.
#ifndef RUNNER_OUTPUT_H_
#define RUNNER_OUTPUT_H_

#include <mutex>
#include <string>
#include <string_view>

#include "runner/io_error.h"

namespace runner {

class Output {
 public:
  virtual ~Output() = default;
  // Writes the whole piece in one locked write.
  [[nodiscard]] virtual IoStatus write(std::string_view bytes) = 0;
  [[nodiscard]] virtual IoStatus flush() = 0;
};

// The process's standard output (unbuffered: flush is a no-op).
Output& stdout_output();

// Process-wide locks of the two standard streams, taken for every piece the
// runner, a formatter or the print facility writes there.
std::mutex& stdout_lock();
std::mutex& stderr_lock();

// Writes to the real standard error under its lock; errors are returned.
IoStatus write_stderr(std::string_view bytes);

}  // namespace runner

#endif  // RUNNER_OUTPUT_H_
