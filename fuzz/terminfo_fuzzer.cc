// The compiled terminal-description reader on arbitrary files, and the
// expansion of whatever colour strings it accepts. The input sits in a buffer
// of exactly its size, so any read past the end is caught by the sanitizer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "runner/console/terminfo_expand.h"
#include "runner/console/terminfo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  runner::TermInfo info;
  if (!runner::parse_terminfo(bytes, &info)) return 0;
  for (const auto& [name, capability] : info.strings) {
    // A string from the description is never longer than the file.
    if (capability.size() > size) std::abort();
    for (const int color : {0, 1, 7, 255}) {
      std::array<int, 9> params{color, color, color, color, color,
                                color, color, color, color};
      (void)runner::expand_capability(capability, params);
    }
  }
  return 0;
}
