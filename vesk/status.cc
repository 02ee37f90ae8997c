/*
 * Turns an errno value into an OsResult, and that into a Status whose message gains context as it
 * is passed up.
 */
#include "vesk/status.h"

#include <cerrno>

#include "vesk/fd.h"

namespace vesk {

OsResult OsResult::failure(int code) {
  // Storing 0 would make ok() true for a failed call.
  return OsResult(code != 0 ? code : EIO);
}

Status Status::os_failure(std::string_view what, OsResult cause) {
  return Status(describe_os_error(what, cause.code()), cause.code());
}

Status Status::with_context(std::string_view context) const {
  if (ok()) return *this;
  return Status(std::string(context) + ": " + message_, os_error_);
}

}  // namespace vesk
