#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/windows_text.h"

namespace platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  // CommandLineToArgvW splits by the rules the C runtime uses for argv.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) {
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
      args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 0; i < count; ++i)
    args.push_back(from_wide(wide[i]));
  ::LocalFree(static_cast<HLOCAL>(wide));
  return args;
}

}  // namespace platform
