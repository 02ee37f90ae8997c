// The I/O error of a report, a listing or the run log. Every writer in the
// runner returns an IoStatus: `ok()`, or the first IoError met, which the
// entry prints after "error: " and turns into status 101.
#ifndef RUNNER_IO_ERROR_H_
#define RUNNER_IO_ERROR_H_

#include <optional>
#include <string>

#include "runner/status.h"

namespace runner {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  BrokenPipe,
  StorageFull,
  Other
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::optional<int> os_code;  // errno, when the OS reported the error
  std::string message;         // the system's text, or our own
};

// An IoError from an errno value.
IoError io_error_from_errno(int code);

// The diagnostic form printed after "error: ": the kind, the OS code and the
// system text, e.g. "broken pipe (os error 32): Broken pipe".
std::string describe(const IoError& error);

// Success, or the first I/O error met.
using IoStatus = Status<IoError>;

}  // namespace runner

#endif  // RUNNER_IO_ERROR_H_
