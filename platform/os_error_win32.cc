/*
 * Builds an OsError from an errno value with strerror_s, and words the message itself when that
 * call fails.
 */
#include <array>
#include <cstring>
#include <string>

#include "platform/os_error.h"

namespace platform {

OsError os_error_from_errno(int code) {
  std::array<char, 256> buf{};
  OsError error;
  error.code = code;
  error.category = "os";
  error.message = ::strerror_s(buf.data(), buf.size(), code) == 0
                      ? buf.data()
                      : "Unknown error " + std::to_string(code);
  return error;
}

}  // namespace platform
