// What the Windows twins of the platform services share: UTF-8 <-> UTF-16
// for API calls and Win32 error codes as OsError. Included by _win32.cc only.
#ifndef PLATFORM_WINDOWS_TEXT_H_
#define PLATFORM_WINDOWS_TEXT_H_

#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace platform {

// UTF-8 to the wide text of Windows APIs (see platform/utf16.h).
std::wstring to_wide(std::string_view utf8);

// Wide text of Windows APIs to UTF-8 (see platform/utf16.h).
std::string from_wide(std::wstring_view wide);

// A Win32 error code as OsError. Codes with a C runtime equivalent become
// that errno value, so the runner's error kinds and texts are the same as on
// Linux; others keep their Win32 code, category "win32" and the system text.
OsError os_error_from_win32(unsigned long code);

// os_error_from_win32 of GetLastError().
OsError last_os_error();

// Writes `text` to `console` (a console's HANDLE) with WriteConsoleW, in
// pieces a console accepts, never splitting a surrogate pair. Returns 0 or
// the Win32 error code.
unsigned long write_console_utf16(void* console, std::u16string_view text);

}  // namespace platform

#endif  // PLATFORM_WINDOWS_TEXT_H_
