/*
 * Finds the temporary directory on Windows and makes uniquely named directories under a given
 * parent. create_unique_dir draws random names until CreateDirectoryW accepts one, then registers
 * the directory with live::track_dir, and only a registered one reaches the caller through
 * *created. Threads need no lock for this: each has its own generator, and the file system decides
 * who gets a name.
 */
#include <array>
#include <cerrno>
#include <random>
#include <system_error>

#include <windows.h>

#include "platform/live_resources.h"
#include "platform/temp_dir.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

using GetTempPath2WFn = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W (newer systems) gives system processes a private directory;
// otherwise GetTempPathW. Both look at TMP, TEMP, USERPROFILE in that order.
DWORD temp_path(DWORD size, wchar_t* buffer) {
  // Looked up at run time, because a direct import would keep the program from loading where
  // kernel32 lacks the function. The static makes the lookup happen once, even when threads race.
  static const GetTempPath2WFn get_temp_path2 = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return GetTempPath2WFn{nullptr};
    return reinterpret_cast<GetTempPath2WFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "GetTempPath2W")));
  }();
  return get_temp_path2 != nullptr ? get_temp_path2(size, buffer)
                                   : ::GetTempPathW(size, buffer);
}

constexpr std::string_view kNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::filesystem::path system_temp_dir() {
  std::array<wchar_t, MAX_PATH + 2> buffer{};
  const DWORD length =
      temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
  // Zero is a failure. For a buffer that is too small the call returns the size it needs, not a
  // length, so the contents must not be used.
  if (length == 0 || length >= buffer.size()) return {};
  std::filesystem::path dir(std::wstring(buffer.data(), length));
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return {};
  // The API ends the path with a separator; the Linux twin does not.
  return dir.parent_path();
}

bool create_unique_dir(const std::filesystem::path& parent,
                       const std::string& prefix,
                       std::filesystem::path* created, OsError* error) {
  if (parent.empty()) {
    *error = os_error_from_errno(ENOENT);
    return false;
  }
  // Separators would move the directory out of parent, and a drive such as "D:x" can make the /
  // operator drop parent altogether. A NUL would cut the name short.
  if (prefix.find_first_of("/\\:") != std::string::npos ||
      prefix.find('\0') != std::string::npos) {
    *error = os_error_from_errno(EINVAL);
    return false;
  }
  // CreateDirectoryW fails on an existing name, so a name is never reused.
  thread_local std::mt19937_64 random(
      std::random_device{}() ^ ::GetTickCount64() ^ ::GetCurrentThreadId());
  // Both bounds are inclusive, hence the - 1: 62 characters give indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0,
                                                  kNameCharacters.size() - 1);
  // Six characters allow 62^6, about 57 billion, names per prefix, so clashes are rare; the limit
  // keeps the loop finite.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
      name += kNameCharacters[pick(random)];
    const std::filesystem::path candidate = parent / to_wide(name);
    if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
      // When tracking is refused the new directory is removed again, so none stays behind without
      // an owner.
      if (!live::track_dir(candidate)) {
        remove_tree(candidate);
        *error = os_error_from_errno(ECANCELED);
        return false;
      }
      *created = candidate;
      return true;
    }
    // Read at once, before another call can overwrite the thread's last error.
    const DWORD code = ::GetLastError();
    // Only a taken name is worth another draw; other errors, such as a missing parent, end the
    // search.
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
      *error = os_error_from_win32(code);
      return false;
    }
  }
  *error = os_error_from_errno(EEXIST);
  return false;
}

}  // namespace platform
