// Built where libdw is not installed: frames keep the C library's text.
#include "platform/frame_names.h"

namespace platform {

std::optional<std::vector<FrameInfo>> frame_infos(void* const* /*frames*/,
                                                  int /*count*/) {
  return std::nullopt;
}

}  // namespace platform
