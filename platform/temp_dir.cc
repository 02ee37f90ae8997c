// What both systems' temporary directories share.
#include "platform/temp_dir.h"

#include <filesystem>
#include <system_error>

#include "platform/live_resources.h"

namespace platform {

void remove_tree(const std::filesystem::path& path) noexcept {
  try {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    live::untrack_dir(path);
  } catch (...) {
    // Removal is best effort by contract; even an allocation failure is
    // swallowed.
  }
}

}  // namespace platform
