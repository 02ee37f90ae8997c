/*
 * Converts between paths and strings without changing a byte, since native paths are already
 * narrow.
 */
#include "platform/path.h"

namespace platform {

std::string path_to_utf8(const std::filesystem::path& path) {
  return path.native();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace platform
