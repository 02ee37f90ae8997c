// Function names and source lines of stack frames, read from the debug
// information. Two builds of one interface: with elfutils' libdw
// (frame_names_libdw.cc) and without (frame_names_plain.cc), so that a
// program links libdw only where it is installed.
#ifndef PLATFORM_FRAME_NAMES_H_
#define PLATFORM_FRAME_NAMES_H_

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the debug information says about one frame.
struct FrameInfo {
  std::string function;  // as the symbol table has it; empty when unknown
  std::string file;      // empty when there is no line information
  int line = 0;
};

// One entry per frame (each a return address); nullopt when no debug
// information can be read (no libdw, or libdw failed), in which case the
// caller prints the plain form. Thread-safe; a call from inside a call on the
// same thread answers nullopt instead of waiting for itself.
std::optional<std::vector<FrameInfo>> frame_infos(void* const* frames,
                                                  int count);

}  // namespace platform

#endif  // PLATFORM_FRAME_NAMES_H_
