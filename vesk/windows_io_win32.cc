#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <io.h>

#include "platform/utf16.h"
#include "vesk/windows_io.h"
#include "vesk/windows_rules.h"

// After windows.h (through windows_io.h), which these need.
#include <sddl.h>
#include <winternl.h>

namespace vesk::win {
namespace {

// NT statuses whose meaning the Windows error code loses.
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);
constexpr LONG kStatusFileIsADirectory = static_cast<LONG>(0xC00000BA);
constexpr LONG kStatusNotADirectory = static_cast<LONG>(0xC0000103);
constexpr LONG kStatusNameCollision = static_cast<LONG>(0xC0000035);

// A name that would reach outside its directory, or into a stream of a file.
bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

// Text that is not UTF-16 (a lone surrogate) goes through the generalized
// form: the three bytes ED A0..BF xx, which no UTF-8 validator accepts, and
// which come back unchanged. So an argument or id with one is refused as not
// UTF-8, and a ZIV_HOME with one names the very folder it was given, never
// one with U+FFFD in its place.
std::wstring widen(std::string_view text) {
  const std::u16string wide = platform::utf16_from_utf8(text);
  return {wide.begin(), wide.end()};
}

std::string narrow(std::wstring_view text) {
  return platform::utf8_from_utf16(
      {reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

// Not the runner's map (platform/windows_text_win32.cc), on purpose: the
// values here steer the tool's logic (EBUSY is retried, EAGAIN means locked,
// ELOOP a name that does not resolve) and unknown codes are EIO, while the
// runner's map serves its error texts.
int errno_from_win32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_LOCK_VIOLATION:
      return EAGAIN;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return ENOSYS;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_CANT_ACCESS_FILE:
      return ELOOP;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

int last_errno() {
  return errno_from_win32(::GetLastError());
}

int errno_from_status(LONG status) {
  if (status >= 0) return 0;
  // A file being deleted is as good as gone: nothing can open it again.
  if (status == kStatusDeletePending) return ENOENT;
  if (status == kStatusFileIsADirectory) return EISDIR;
  if (status == kStatusNotADirectory) return ENOTDIR;
  if (status == kStatusNameCollision) return EEXIST;
  return errno_from_win32(::RtlNtStatusToDosError(status));
}

HANDLE handle_of(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int adopt(HANDLE handle) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

OsResult open_relative(HANDLE dir, const std::string& name,
                       const OpenSpec& spec, HANDLE* out) {
  if (!is_plain_name(name)) return OsResult::failure(EINVAL);
  std::wstring wide = widen(name);
  UNICODE_STRING object_name;
  object_name.Buffer = wide.data();
  object_name.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(
      &attributes, &object_name, OBJ_CASE_INSENSITIVE, dir,
      spec.disposition == FILE_OPEN ? nullptr : private_security());
  IO_STATUS_BLOCK io{};
  ACCESS_MASK access = spec.access | FILE_READ_ATTRIBUTES;
  ULONG options =
      spec.options | (spec.through_filter ? 0 : FILE_OPEN_REPARSE_POINT);
  if (!spec.overlapped) {
    access |= SYNCHRONIZE;
    options |= FILE_SYNCHRONOUS_IO_NONALERT;
  }
  HANDLE handle = nullptr;
  const NTSTATUS status = ::NtCreateFile(
      &handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, spec.disposition,
      options, nullptr, 0);
  if (status < 0) return OsResult::failure(errno_from_status(status));
  *out = handle;
  return OsResult::success();
}

PSECURITY_DESCRIPTOR private_security() {
  static const PSECURITY_DESCRIPTOR descriptor = []() -> PSECURITY_DESCRIPTOR {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
      return nullptr;
    }
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    const bool got = ::GetTokenInformation(token, TokenUser, buffer,
                                           sizeof buffer, &size) != 0;
    ::CloseHandle(token);
    if (!got) return nullptr;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(
            reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
      return nullptr;
    }
    const std::wstring text = widen(winrules::private_descriptor(narrow(sid)));
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            text.c_str(), SDDL_REVISION_1, &made, nullptr)) {
      return nullptr;
    }
    return made;
  }();
  return descriptor;
}

}  // namespace vesk::win
