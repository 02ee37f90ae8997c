#include <atomic>

#include <windows.h>

#include "platform/console.h"

namespace platform {
namespace {

// The attributes the console had before the first change, and whether they
// are known; a Ctrl+C, Ctrl+Break or closed window puts them back, so a run
// ended while coloured does not leave the console coloured.
std::atomic<int> g_original{-1};

BOOL WINAPI restore_on_exit(DWORD /*event*/) {
  if (const int original = g_original.load(); original >= 0) {
    (void)::SetConsoleTextAttribute(::GetStdHandle(STD_OUTPUT_HANDLE),
                                    static_cast<WORD>(original));
  }
  return FALSE;  // The next handler (in the end the system's) goes on.
}

}  // namespace

bool console_attributes_supported() noexcept {
  return true;
}

std::optional<std::uint16_t> stdout_console_attributes() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return std::nullopt;
  }
  return info.wAttributes;
}

void set_stdout_console_attributes(std::uint16_t attributes) noexcept {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (g_original.load() < 0) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    int expected = -1;
    if (::GetConsoleScreenBufferInfo(out, &info) &&
        g_original.compare_exchange_strong(expected, info.wAttributes)) {
      (void)::SetConsoleCtrlHandler(restore_on_exit, TRUE);
    }
  }
  (void)::SetConsoleTextAttribute(out, attributes);
}

}  // namespace platform
