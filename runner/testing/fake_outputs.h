// Test support: outputs that keep what a report wrote, or refuse it.
#ifndef RUNNER_TESTING_FAKE_OUTPUTS_H_
#define RUNNER_TESTING_FAKE_OUTPUTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "runner/io_error.h"
#include "runner/output.h"

namespace runner::support {

// Keeps every write apart, so a test can see how a report was cut. With
// `fail_at` set, the write numbered so (from 0) and every later one fail as
// on a closed pipe.
class RecordingOutput final : public Output {
 public:
  IoStatus write(std::string_view bytes) override {
    if (fail_at >= 0 && static_cast<int>(writes.size()) >= fail_at) {
      return IoError{IoErrorKind::BrokenPipe, 32, "Broken pipe"};
    }
    writes.emplace_back(bytes);
    return {};
  }
  IoStatus flush() override {
    ++flushes;
    return {};
  }
  // Everything written, in order.
  std::string text() const {
    std::string all;
    for (const auto& piece : writes)
      all += piece;
    return all;
  }
  std::vector<std::string> writes;
  int flushes = 0;
  int fail_at = -1;
};

// Refuses every write as a closed pipe does.
class FailingOutput final : public Output {
 public:
  IoStatus write(std::string_view) override {
    return IoError{IoErrorKind::BrokenPipe, 32, "Broken pipe"};
  }
  IoStatus flush() override { return {}; }
};

}  // namespace runner::support

#endif  // RUNNER_TESTING_FAKE_OUTPUTS_H_
