// How the tool says whether something worked. One convention throughout:
// every result is asked `ok()`, and a failure carries what went wrong.
//   OsResult  what one operating-system call gave back: success, or the
//             errno value of its failure (ENOENT, EEXIST, ELOOP, ...). The
//             seam files (fd.h, fs.h) return it; it holds no words, because
//             only the caller knows what it was doing.
//   Status    what a step of the tool gave back: success, or the message
//             for the user, and the errno value when an OS call failed.
#ifndef VESK_STATUS_H_
#define VESK_STATUS_H_

#include <string>
#include <string_view>
#include <utility>

namespace vesk {

class [[nodiscard]] OsResult {
 public:
  static OsResult success() { return OsResult(0); }
  // A call that failed without saying why (code 0) still failed: EIO.
  static OsResult failure(int code);

  bool ok() const { return code_ == 0; }
  // The errno value of the failure; 0 on success.
  int code() const { return code_; }

 private:
  explicit OsResult(int code) : code_(code) {}

  int code_;
};

class [[nodiscard]] Status {
 public:
  static Status success() { return {}; }
  // A failure the tool found itself (a link where a directory belongs, a
  // folder others may change, a malformed file).
  static Status failure(std::string message) {
    return Status(std::move(message), 0);
  }
  // A failed OS call described in the caller's own words.
  static Status failure(std::string message, OsResult cause) {
    return Status(std::move(message), cause.code());
  }
  // A failed OS call: "{what}: {system text} (os error {code})".
  static Status os_failure(std::string_view what, OsResult cause);

  bool ok() const { return !failed_; }
  // What went wrong, for the user; empty on success.
  const std::string& message() const { return message_; }
  // The errno value of the OS call that failed; 0 on success and for the
  // failures the tool found itself.
  int os_error() const { return os_error_; }

  // A failure as "{context}: {message}", with the same errno value; success
  // stays success.
  Status with_context(std::string_view context) const;

 private:
  Status() = default;
  Status(std::string message, int os_error)
      : failed_(true), message_(std::move(message)), os_error_(os_error) {}

  bool failed_ = false;
  std::string message_;
  int os_error_ = 0;
};

}  // namespace vesk

#endif  // VESK_STATUS_H_
