#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include <windows.h>

#include "platform/file.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// An owned file handle, closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now; returns false when the close itself failed.
  bool close() {
    return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
  }

 private:
  HANDLE handle_;
};

// Opens for reading without waiting on anything. FILE_FLAG_BACKUP_SEMANTICS
// lets a directory open, so it is refused with the same error as on Linux
// instead of "access denied".
HANDLE open_for_reading(const std::filesystem::path& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr);
}

// Reads from the current position until the end or `limit` bytes.
bool read_up_to(HANDLE file, std::size_t limit, std::string* bytes,
                OsError* error) {
  std::string collected;
  std::array<char, std::size_t{64} * 1024> buf;
  while (collected.size() < limit) {
    const DWORD want = static_cast<DWORD>(
        std::min<std::size_t>(buf.size(), limit - collected.size()));
    DWORD n = 0;
    if (!::ReadFile(file, buf.data(), want, &n, nullptr)) {
      *error = last_os_error();
      return false;
    }
    if (n == 0) break;
    collected.append(buf.data(), n);
  }
  *bytes = std::move(collected);
  return true;
}

}  // namespace

bool read_file(const std::filesystem::path& path, std::string* bytes,
               OsError* error) {
  Handle file(open_for_reading(path));
  if (!file.valid()) {
    *error = last_os_error();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(file.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = os_error_from_errno(EISDIR);
    return false;
  }
  return read_up_to(file.get(), std::numeric_limits<std::size_t>::max(), bytes,
                    error);
}

bool read_regular_file_start(const std::filesystem::path& path,
                             std::size_t limit, std::string* bytes,
                             OsError* error) {
  Handle file(open_for_reading(path));
  if (!file.valid()) {
    *error = last_os_error();
    return false;
  }
  // A pipe, a console or a character device could keep a read waiting; only
  // files on a disk are read. A directory is a disk handle too.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    *error = os_error_from_errno(EINVAL);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    *error = last_os_error();
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = os_error_from_errno(EISDIR);
    return false;
  }
  return read_up_to(file.get(), limit, bytes, error);
}

bool write_file(const std::filesystem::path& path, std::string_view bytes,
                OsError* error) {
  Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
  if (!file.valid()) {
    *error = last_os_error();
    return false;
  }
  while (!bytes.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) {
      *error = last_os_error();
      return false;
    }
    bytes.remove_prefix(written);
  }
  if (!file.close()) {
    *error = last_os_error();
    return false;
  }
  return true;
}

bool create_directories(const std::filesystem::path& path, OsError* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    // The standard library reports Windows errors in the system category.
    *error = ec.category() == std::system_category()
                 ? os_error_from_win32(static_cast<unsigned long>(ec.value()))
                 : os_error_from_errno(ec.value());
    return false;
  }
  return true;
}

}  // namespace platform
