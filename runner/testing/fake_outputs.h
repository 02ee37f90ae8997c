// Test support: outputs that keep what a report wrote, or refuse it.
#ifndef RUNNER_TESTING_FAKE_OUTPUTS_H_
#define RUNNER_TESTING_FAKE_OUTPUTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "runner/io_error.h"
#include "runner/output.h"

namespace runner::support {

// Keeps every write apart, so a test can see how a report was cut.
class RecordingOutput final : public Output {
 public:
  IoStatus write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    return {};
  }
  IoStatus flush() override { return {}; }
  // Everything written, in order.
  std::string text() const {
    std::string all;
    for (const auto& piece : writes)
      all += piece;
    return all;
  }
  std::vector<std::string> writes;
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
