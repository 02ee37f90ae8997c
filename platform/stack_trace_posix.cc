#include <cstdio>
#include <cstdlib>
#include <string>

#include <execinfo.h>

#include "platform/stack_trace.h"

namespace platform {

std::string current_stack_trace() {
  constexpr int kMaxFrames = 128;
  void* frames[kMaxFrames];
  const int count = ::backtrace(frames, kMaxFrames);
  std::string text = "stack backtrace:\n";
  char** symbols = count > 0 ? ::backtrace_symbols(frames, count) : nullptr;
  for (int i = 0; i < count; ++i) {
    text += "  " + std::to_string(i) + ": ";
    if (symbols != nullptr && symbols[i] != nullptr) {
      text += symbols[i];
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "%p", frames[i]);
      text += address;
    }
    text += '\n';
  }
  std::free(symbols);  // NOLINT(cppcoreguidelines-no-malloc): allocated by
                       // backtrace_symbols
  return text;
}

}  // namespace platform
