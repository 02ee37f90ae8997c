// What both systems' descriptor helpers share.
#include "vesk/fd.h"

#include <string>
#include <string_view>

namespace vesk {

// release() empties `other` first; reset() then closes the descriptor held here and takes the new
// one, so one handle owns it.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string describe_os_error(std::string_view what, int code) {
  return std::string(what) + ": " + os_error_text(code);
}

}  // namespace vesk
