// An error the operating system reported, as every platform service returns
// it.
#ifndef PLATFORM_OS_ERROR_H_
#define PLATFORM_OS_ERROR_H_

#include <string>

namespace platform {

// An operating-system error: the numeric code, the name of its category
// ("os" for errno values) and the system's message text for the code.
struct OsError {
  int code = 0;
  std::string category;
  std::string message;
};

// Builds an OsError from an errno value.
OsError os_error_from_errno(int code);

}  // namespace platform

#endif  // PLATFORM_OS_ERROR_H_
