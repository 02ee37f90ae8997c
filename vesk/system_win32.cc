#include <map>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include "platform/console_input.h"
#include "platform/terminal_pipe.h"
#include "vesk/system.h"
#include "vesk/windows_io.h"

// After windows.h (through windows_io.h), which these need.
#include <bcrypt.h>
#include <shellapi.h>

namespace vesk::sys {
namespace {

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;

}  // namespace

std::uint64_t now_ns() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
      now.dwLowDateTime;
  return (ticks - kUnixEpochTicks) * 100U;
}

bool utc_parts(std::int64_t seconds, std::tm* out) {
  const auto time = static_cast<std::time_t>(seconds);
  return ::gmtime_s(out, &time) == 0;
}

long process_id() {
  return static_cast<long>(::GetCurrentProcessId());
}

std::uint64_t random_u64() {
  std::uint64_t value = 0;
  if (BCRYPT_SUCCESS(
          ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value),
                            sizeof value, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return value;
  }
  // Without the system's generator the clock and a counter still make names
  // unique together with the pid.
  static std::uint64_t counter = 0;
  LARGE_INTEGER ticks{};
  ::QueryPerformanceCounter(&ticks);
  return (static_cast<std::uint64_t>(ticks.QuadPart) << 20) ^ ++counter;
}

bool is_terminal(int fd) {
  const HANDLE handle = win::handle_of(fd);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return true;
  // mintty (Git Bash) gives its programs a pipe of a name of its own.
  if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  std::vector<std::uint64_t> buffer(
      (sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(wchar_t)) /
          sizeof(std::uint64_t) +
      1);
  if (!::GetFileInformationByHandleEx(
          handle, FileNameInfo, buffer.data(),
          static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
    return false;
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return platform::is_terminal_pipe_name(
      win::narrow({info->FileName, info->FileNameLength / sizeof(wchar_t)}));
}

namespace {

long read_bytes(HANDLE handle, char* buffer, std::size_t size, int* error) {
  DWORD got = 0;
  const DWORD want = size > (1U << 30) ? (1U << 30) : static_cast<DWORD>(size);
  if (::ReadFile(handle, buffer, want, &got, nullptr)) {
    return static_cast<long>(got);
  }
  const DWORD code = ::GetLastError();
  // The writer of a pipe has closed its end: that is the end of the input.
  if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
  *error = win::errno_from_win32(code);
  return -1;
}

long read_console(HANDLE handle, char16_t* units, std::size_t size,
                  int* error) {
  DWORD got = 0;
  ::SetLastError(ERROR_SUCCESS);
  if (!::ReadConsoleW(handle, units, static_cast<DWORD>(size), &got, nullptr)) {
    *error = win::last_errno();
    return -1;
  }
  // Ctrl+C during the read: it returns nothing and says it was aborted;
  // the line being typed is not complete.
  if (got == 0 && ::GetLastError() == ERROR_OPERATION_ABORTED) {
    *error = EINTR;
    return -1;
  }
  return static_cast<long>(got);
}

}  // namespace

long read_some(int fd, char* buffer, std::size_t size, int* error) {
  const HANDLE handle = win::handle_of(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = EBADF;
    return -1;
  }
  // A console gives typed text as UTF-16 (its input code page would give
  // other bytes), and what a read converted but could not yet give waits
  // for the next read: one reader per handle, decided at its first read.
  static std::mutex mutex;
  static std::map<HANDLE, platform::StandardInput> inputs;
  const std::lock_guard<std::mutex> guard(mutex);
  auto input = inputs.find(handle);
  if (input == inputs.end()) {
    DWORD mode = 0;
    input = inputs
                .try_emplace(
                    handle, ::GetConsoleMode(handle, &mode) != 0,
                    [handle](char* bytes, std::size_t count, int* err) {
                      return read_bytes(handle, bytes, count, err);
                    },
                    [handle](char16_t* units, std::size_t count, int* err) {
                      return read_console(handle, units, count, err);
                    })
                .first;
  }
  return input->second.read(buffer, size, error);
}

std::vector<std::string> arguments(int /*argc*/, char** /*argv*/) {
  // The C runtime's argv is in the ANSI code page; the command line itself
  // is UTF-16, split by the same rules.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i)
    args.push_back(win::narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

std::optional<std::string> env(std::string_view name) {
  const std::wstring wide_name = win::widen(name);
  ::SetLastError(ERROR_SUCCESS);
  DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  size = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(size);
  return win::narrow(value);
}

ClosedStreams prepare_process() {
  // Files and folders get a private access list when they are made (see
  // win::private_security); a broken pipe is an error from WriteFile, never
  // a signal. What is left: the standard streams the tool started without.
  ClosedStreams closed;
  bool* flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = 0; fd <= 2; ++fd) {
    const HANDLE handle = win::handle_of(fd);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
        ::GetFileType(handle) != FILE_TYPE_UNKNOWN) {
      continue;
    }
    *flags[fd] = true;
    // Opened for the other direction: every transfer on it fails, as on the
    // missing stream.
    const int filler =
        ::_open("NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (filler >= 0 && filler != fd) {
      ::_dup2(filler, fd);
      ::_close(filler);
    }
  }
  return closed;
}

}  // namespace vesk::sys
