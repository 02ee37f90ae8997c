/*
 * Turns the calling thread's return addresses into the text of a stack trace. backtrace fills a
 * local array, and that array and its count go to two sources of names: frame_infos, whose result
 * may be absent, and SymbolTexts, which wraps the C library's strings. The loop prefers the first,
 * falls back frame by frame to the second, and that one falls back to the bare address, so no
 * frame is left without text.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <execinfo.h>

#include "platform/demangle.h"
#include "platform/frame_names.h"
#include "platform/stack_trace.h"

namespace platform {
namespace {

// A deeper stack loses its outermost frames, since backtrace stores the innermost first.
constexpr int kMaxFrames = 128;

std::string address_text(void* frame) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", frame);
  return address;
}

// The C library's text for each frame ("file(symbol+offset) [address]"), or
// the bare address where it has none.
class SymbolTexts {
 public:
  // symbols_ stays null for a count of zero and also when backtrace_symbols cannot allocate; at()
  // treats both alike.
  SymbolTexts(void* const* frames, int count)
      : frames_(frames),
        symbols_(count > 0 ? ::backtrace_symbols(frames, count) : nullptr) {}
  // A copy would free the same block twice.
  SymbolTexts(const SymbolTexts&) = delete;
  SymbolTexts& operator=(const SymbolTexts&) = delete;
  SymbolTexts(SymbolTexts&&) = delete;
  SymbolTexts& operator=(SymbolTexts&&) = delete;
  ~SymbolTexts() {
    std::free(symbols_);  // NOLINT(cppcoreguidelines-no-malloc): allocated
                          // by backtrace_symbols
  }

  std::string at(int index) const {
    if (symbols_ != nullptr && symbols_[index] != nullptr) {
      return symbols_[index];
    }
    return address_text(frames_[index]);
  }

 private:
  // Borrowed: the array must outlive this object, because at() reads it for the fallback.
  void* const* frames_;
  // Owned: one block holds both the pointers and the strings, so a single free releases
  // everything.
  char** symbols_;
};

}  // namespace

std::string current_stack_trace() {
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  const SymbolTexts symbols(frames, count);
  std::string text = "stack backtrace:\n";
  const std::optional<std::vector<FrameInfo>> infos =
      frame_infos(frames, count);
  for (int i = 0; i < count; ++i) {
    text += "  " + std::to_string(i) + ": ";
    if (infos.has_value()) {
      // Indexed without a bounds check, so infos must hold one entry per frame, in the order of
      // frames.
      const FrameInfo& info = (*infos)[static_cast<std::size_t>(i)];
      text += info.function.empty() ? symbols.at(i)
                                    : demangled_name(info.function.c_str());
      text += '\n';
      if (!info.file.empty()) {
        text +=
            "        at " + info.file + ':' + std::to_string(info.line) + '\n';
      }
      continue;
    }
    text += symbols.at(i);
    text += '\n';
  }
  return text;
}

}  // namespace platform
