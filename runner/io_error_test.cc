/*
 * Checks the errno mapping and the diagnostic line together, then the line for an error that never
 * had an OS code.
 */
#include "runner/io_error.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(IoErrorTest, KindAndDiagnosticForm) {
  struct Case {
    int code;
    IoErrorKind kind;
    std::string described;
  };
  // The expected strings fix both the errno numbers and the system's wording, so they hold only
  // where the platform uses these. EIO has no case of its own and exercises the fallback to Other.
  const Case kCases[] = {
      {ENOENT, IoErrorKind::NotFound,
       "not found (os error 2): No such file or directory"},
      {EACCES, IoErrorKind::PermissionDenied,
       "permission denied (os error 13): Permission denied"},
      {EPERM, IoErrorKind::PermissionDenied,
       "permission denied (os error 1): Operation not permitted"},
      {EPIPE, IoErrorKind::BrokenPipe,
       "broken pipe (os error 32): Broken pipe"},
      {ENOSPC, IoErrorKind::StorageFull,
       "storage full (os error 28): No space left on device"},
      {EIO, IoErrorKind::Other, "other error (os error 5): Input/output error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.described);
    const IoError error = io_error_from_errno(c.code);
    EXPECT_EQ(error.kind, c.kind);
    // An empty optional never equals an int, so this also proves that the code was stored.
    EXPECT_EQ(error.os_code, c.code);
    EXPECT_EQ(describe(error), c.described);
  }
}

TEST(IoErrorTest, OwnMessageWithoutOsCode) {
  const IoError error{IoErrorKind::NotFound, std::nullopt,
                      "not yet implemented!"};
  EXPECT_EQ(describe(error), "not found: not yet implemented!");
}

}  // namespace
}  // namespace runner
