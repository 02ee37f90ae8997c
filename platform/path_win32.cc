/*
 * Converts between wide native paths and UTF-8 text through from_wide and to_wide.
 */
#include "platform/path.h"
#include "platform/windows_text.h"

namespace platform {

std::string path_to_utf8(const std::filesystem::path& path) {
  return from_wide(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(to_wide(text));
}

}  // namespace platform
