#include <vector>

#include <windows.h>

#include "platform/env.h"
#include "platform/windows_text.h"

#include "text/utf8.h"

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  // '=' would name a different variable (or a drive's working directory);
  // a NUL would cut the name short.
  if (name.empty() || name.find('=') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::wstring key = to_wide(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(
        key.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set and empty
    }
    if (length < buffer.size()) {
      std::string value = from_wide({buffer.data(), length});
      // A lone surrogate converts to invalid UTF-8: not valid text.
      if (!textkit::is_valid_utf8(value)) return std::nullopt;
      return value;
    }
    buffer.resize(length);  // the size needed, terminating NUL included
  }
}

EnvReader process_env() {
  return [](std::string_view name) { return get_env(name); };
}

}  // namespace platform
