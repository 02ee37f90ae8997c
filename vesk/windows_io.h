// What the Windows files of the tool share: UTF-8 <-> UTF-16, Windows and
// NT error codes as errno values, the handle behind a descriptor, and opens
// relative to an open directory. Included only by the `_win32.cc` files.
#ifndef VESK_WINDOWS_IO_H_
#define VESK_WINDOWS_IO_H_

#include <string>
#include <string_view>

#include <windows.h>

#include "vesk/status.h"

namespace vesk::win {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// errno value for a Windows error code (EIO for the unknown ones).
int errno_from_win32(DWORD error);
// errno value for the last Windows error.
int last_errno();
// errno value for an NT status.
int errno_from_status(LONG status);

// The handle behind a C runtime descriptor (INVALID_HANDLE_VALUE when none).
HANDLE handle_of(int fd);
// Gives `handle` a descriptor, which then owns it; -1 (and the handle
// closed) on failure.
int adopt(HANDLE handle);

// How an entry is opened below a directory handle.
struct OpenSpec {
  ACCESS_MASK access = 0;
  ULONG disposition = 0;  // FILE_OPEN, FILE_CREATE, FILE_OPEN_IF.
  ULONG options = 0;      // FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE.
  bool overlapped = false;
  // Let a reparse point's file system filter serve the open (for an entry
  // whose data it supplies) instead of opening the reparse point itself.
  bool through_filter = false;
};

// Opens `name` relative to the directory `dir` with NtCreateFile, never
// following a reparse point (a link or junction is opened as itself) unless
// spec.through_filter says so. What it creates is private to the current
// user.
OsResult open_relative(HANDLE dir, const std::string& name,
                       const OpenSpec& spec, HANDLE* out);

// A security descriptor whose protected DACL grants the current user full
// control (inherited by what is created inside); nullptr when it cannot be
// made. Built once, kept for the life of the process.
PSECURITY_DESCRIPTOR private_security();

}  // namespace vesk::win

#endif  // VESK_WINDOWS_IO_H_
