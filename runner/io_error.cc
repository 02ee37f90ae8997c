/*
 * Turns an errno value into an IoError holding a coarse kind, the raw code and the system text,
 * and renders such an error as one diagnostic line.
 */
#include "runner/io_error.h"

#include <cerrno>
#include <string_view>

#include "platform/os_error.h"

namespace runner {
namespace {

// EACCES and EPERM share one kind, so os_code is what still tells them apart.
IoErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT:
      return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return IoErrorKind::PermissionDenied;
    case EPIPE:
      return IoErrorKind::BrokenPipe;
    case ENOSPC:
      return IoErrorKind::StorageFull;
    default:
      return IoErrorKind::Other;
  }
}

std::string_view kind_words(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound:
      return "not found";
    case IoErrorKind::PermissionDenied:
      return "permission denied";
    case IoErrorKind::BrokenPipe:
      return "broken pipe";
    case IoErrorKind::StorageFull:
      return "storage full";
    case IoErrorKind::Other:
      break;
  }
  return "other error";
}

}  // namespace

IoError io_error_from_errno(int code) {
  IoError error;
  error.kind = kind_of(code);
  error.os_code = code;
  error.message = platform::os_error_from_errno(code).message;
  return error;
}

std::string describe(const IoError& error) {
  std::string text(kind_words(error.kind));
  // Tests presence, not value: a stored 0 would still print, while an error without a code goes
  // straight from the kind words to the colon.
  if (error.os_code) {
    text += " (os error " + std::to_string(*error.os_code) + ")";
  }
  text += ": ";
  text += error.message;
  return text;
}

}  // namespace runner
