// Success, or the error that ended an operation: the runner's one shape of
// "it failed" (IoStatus for reports, listings and the run log; UsageStatus
// for reading the command line).
#ifndef RUNNER_STATUS_H_
#define RUNNER_STATUS_H_

#include <cassert>
#include <optional>
#include <utility>

namespace runner {

// Ask it `ok()`; only a failed status has an `error()`. There is no
// conversion to bool: a caller spells the question it asks,
// `if (Status s = f(); !s.ok()) return s;`. Must-use as a type, so the
// functions returning it need no mark of their own.
template <typename Error>
class [[nodiscard]] Status {
 public:
  // Success: `return {};`.
  Status() = default;
  // Failure with `error`; implicit, so `return SomeError{...};` reads as the
  // failure it is.
  Status(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }

  // The error this status carries; only when !ok().
  const Error& error() const& {
    assert(error_.has_value());
    return *error_;
  }
  Error&& error() && {
    assert(error_.has_value());
    return std::move(*error_);
  }

 private:
  std::optional<Error> error_;
};

}  // namespace runner

#endif  // RUNNER_STATUS_H_
