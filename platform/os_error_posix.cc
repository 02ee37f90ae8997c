#include <array>
#include <cstring>

#include "platform/os_error.h"

namespace platform {
namespace {

// Picks the text out of whichever strerror_r the C library declares: the GNU
// one returns the text, the POSIX one fills the buffer and returns a status.
[[maybe_unused]] const char* strerror_text(const char* text,
                                           const char* /*buf*/) {
  return text;
}
[[maybe_unused]] const char* strerror_text(int status, const char* buf) {
  return status == 0 ? buf : nullptr;
}

}  // namespace

OsError os_error_from_errno(int code) {
  std::array<char, 256> buf{};
  const char* text =
      strerror_text(::strerror_r(code, buf.data(), buf.size()), buf.data());
  OsError error;
  error.code = code;
  error.category = "os";
  error.message =
      text != nullptr ? text : "Unknown error " + std::to_string(code);
  return error;
}

}  // namespace platform
