/*
 * Carries report bytes to the standard streams: HeldOutput gathers small pieces and passes them to
 * its target in order, and write_locked holds the stream's mutex while a whole piece is written.
 */
#include "runner/output.h"

#include "platform/stdio.h"

namespace runner {
namespace {

IoStatus write_locked(std::mutex& lock, platform::StdStream stream,
                      std::string_view bytes) {
  const std::lock_guard<std::mutex> guard(lock);
  platform::OsError error;
  if (!platform::write_all(stream, bytes, &error)) {
    return io_error_from_errno(error.code);
  }
  return {};
}

class StdoutOutput final : public Output {
 public:
  IoStatus write(std::string_view bytes) override {
    return write_locked(stdout_lock(), platform::StdStream::Out, bytes);
  }
  // Every write goes straight to the descriptor; nothing is buffered.
  IoStatus flush() override { return {}; }
};

}  // namespace

Output& stdout_output() {
  static StdoutOutput output;
  return output;
}

std::mutex& stdout_lock() {
  static std::mutex lock;
  return lock;
}

std::mutex& stderr_lock() {
  static std::mutex lock;
  return lock;
}

IoStatus HeldOutput::write(std::string_view bytes) {
  // With the default kHoldAll, the largest size_t, no real piece reaches the limit, so each one is
  // held.
  if (bytes.size() < pass_through_) {
    held_.append(bytes);
    return {};
  }
  // Held bytes go first to keep the order; if that write fails, the new piece is not written.
  if (IoStatus status = flush(); !status.ok()) return status;
  return target_.write(bytes);
}

IoStatus HeldOutput::flush() {
  if (held_.empty()) return {};
  IoStatus status = target_.write(held_);
  held_.clear();
  return status;
}

IoStatus write_stderr(std::string_view bytes) {
  return write_locked(stderr_lock(), platform::StdStream::Err, bytes);
}

}  // namespace runner
