#include "runner/run/capture.h"

#include <iostream>
#include <mutex>
#include <new>
#include <streambuf>
#include <utility>

#include "platform/os_error.h"
#include "platform/stdio.h"
#include "runner/output.h"

namespace runner {
namespace {

// The calling thread's sink, built in `t_sink_slot` while one is set. Raw
// storage and a pointer, not a shared pointer, so that a thread pays for no
// destructor at its exit (there is one thread per test); a thread clears its
// sink before it ends.
struct SinkSlot {
  alignas(CaptureSink) unsigned char bytes[sizeof(CaptureSink)];
};
thread_local SinkSlot t_sink_slot;
thread_local CaptureSink* t_sink = nullptr;

CapturedOutput* sink_output() {
  return t_sink != nullptr ? t_sink->get() : nullptr;
}

void write_real(platform::StdStream stream, std::string_view bytes) {
  std::mutex& lock =
      stream == platform::StdStream::Out ? stdout_lock() : stderr_lock();
  std::lock_guard<std::mutex> guard(lock);
  platform::OsError error;
  (void)platform::write_all(stream, bytes, &error);
}

void print_to(platform::StdStream stream, std::string_view bytes) {
  if (bytes.empty()) return;
  if (CapturedOutput* sink = sink_output()) {
    sink->append(bytes);
  } else {
    write_real(stream, bytes);
  }
}

// An unbuffered stream buffer that hands every piece to the print facility,
// so each thread's stream output goes to its own sink. Having no put area
// keeps it free of shared mutable state; large writes arrive whole through
// xsputn.
class PrintStreamBuf final : public std::streambuf {
 public:
  explicit PrintStreamBuf(platform::StdStream stream) : stream_(stream) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) {
      return traits_type::not_eof(ch);
    }
    const char byte = traits_type::to_char_type(ch);
    print_to(stream_, std::string_view(&byte, 1));
    return ch;
  }

  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (count > 0) {
      print_to(stream_,
               std::string_view(data, static_cast<std::size_t>(count)));
    }
    return count;
  }

  int sync() override { return 0; }

 private:
  const platform::StdStream stream_;
};

}  // namespace

void CapturedOutput::append(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(mu_);
  bytes_.append(bytes);
}

std::string CapturedOutput::contents() const {
  std::lock_guard<std::mutex> guard(mu_);
  return bytes_.str();
}

void CapturedOutput::for_each_piece(
    const std::function<void(std::string_view)>& visit) const {
  std::lock_guard<std::mutex> guard(mu_);
  bytes_.for_each_piece(visit);
}

CapturedBytes CapturedOutput::take() {
  std::lock_guard<std::mutex> guard(mu_);
  return std::exchange(bytes_, {});
}

CaptureSink set_capture_sink(CaptureSink sink) {
  CaptureSink previous;
  if (t_sink != nullptr) {
    previous = std::move(*t_sink);
    t_sink->~CaptureSink();
    t_sink = nullptr;
  }
  if (sink) t_sink = new (t_sink_slot.bytes) CaptureSink(std::move(sink));
  return previous;
}

CaptureSink current_capture_sink() {
  return t_sink != nullptr ? *t_sink : nullptr;
}

void print_out(std::string_view bytes) {
  print_to(platform::StdStream::Out, bytes);
}

void print_err(std::string_view bytes) {
  print_to(platform::StdStream::Err, bytes);
}

void write_failure_report(std::string_view message, SourcePosition position) {
  const std::string report = failure_report(message, position);
  if (CapturedOutput* sink = sink_output()) {
    sink->append(report);
  } else {
    (void)write_stderr(report);
  }
}

void install_capture_streams() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Never destroyed: threads abandoned by fail-fast may still print while
    // the process exits.
    auto* out = new PrintStreamBuf(platform::StdStream::Out);
    auto* err = new PrintStreamBuf(platform::StdStream::Err);
    std::cout.flush();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::clog.rdbuf(err);
  });
}

std::thread spawn_thread(std::function<void()> body) {
  return std::thread(
      [sink = current_capture_sink(), body = std::move(body)]() mutable {
        set_capture_sink(std::move(sink));
        body();
        set_capture_sink(nullptr);
      });
}

}  // namespace runner
