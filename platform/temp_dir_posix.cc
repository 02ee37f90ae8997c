#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/live_resources.h"
#include "platform/temp_dir.h"

namespace platform {

std::filesystem::path system_temp_dir() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  return dir;
}

bool create_unique_dir(const std::filesystem::path& parent,
                       const std::string& prefix,
                       std::filesystem::path* created, OsError* error) {
  // An empty parent would put the directory in the working directory, a
  // slash in the prefix somewhere below the parent, a NUL would cut the name.
  if (parent.empty()) {
    *error = os_error_from_errno(ENOENT);
    return false;
  }
  if (prefix.find('/') != std::string::npos ||
      prefix.find('\0') != std::string::npos) {
    *error = os_error_from_errno(EINVAL);
    return false;
  }
  // mkdtemp fills the six X with A-Z a-z 0-9 and retries until it creates a
  // directory that did not exist, with mode 0700.
  const std::string pattern = (parent / (prefix + "XXXXXX")).native();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    *error = os_error_from_errno(errno);
    return false;
  }
  const std::filesystem::path made(buf.data());
  if (!live::track_dir(made)) {
    remove_tree(made);
    *error = os_error_from_errno(ECANCELED);
    return false;
  }
  *created = made;
  return true;
}

}  // namespace platform
