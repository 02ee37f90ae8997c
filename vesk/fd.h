// Small helpers over raw file descriptors: an owning handle and the text of an
// operating-system error, shared by every part of the tool.
#ifndef VESK_FD_H_
#define VESK_FD_H_

#include <string>
#include <string_view>

#include "vesk/status.h"

namespace vesk {

// Owns one file descriptor and closes it on destruction. Movable, not
// copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// "{system text} (os error {code})", e.g. "No such file or directory (os
// error 2)".
std::string os_error_text(int code);

// "{what}: {system text} (os error {code})".
std::string describe_os_error(std::string_view what, int code);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes and
// waiting while a non-blocking `fd` is full.
// Fails with the errno value of the failing write.
OsResult write_all(int fd, std::string_view bytes);

}  // namespace vesk

#endif  // VESK_FD_H_
