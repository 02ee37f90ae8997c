/*
 * Writes the crash note on abort() and on unhandled exceptions, then hands over to whatever was
 * installed before. install_crash_note saves the earlier handler and filter, which the two
 * callbacks consult after writing.
 */
#include <atomic>
#include <csignal>
#include <cstddef>

#include <windows.h>

#include "platform/crash_note.h"

namespace platform {
namespace {

std::atomic<bool> g_installed{false};
using SignalHandler = void (*)(int);
SignalHandler g_previous_abort = SIG_DFL;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

// abort() calls this; when it returns, abort ends the process as before.
void on_abort(int signal_number) {
  write_crash_note();
  (void)std::signal(signal_number, g_previous_abort);
  // These three values are markers, not functions; only a real earlier handler may be called.
  if (g_previous_abort != SIG_DFL && g_previous_abort != SIG_IGN &&
      g_previous_abort != SIG_ERR) {
    g_previous_abort(signal_number);
  }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
  write_crash_note();
  // The earlier filter's verdict decides what happens next; without one, the system's usual
  // handling continues.
  if (g_previous_filter != nullptr) return g_previous_filter(exception);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void write_crash_note() {
  char buffer[4096];
  const std::size_t length = crash_note_text(buffer, sizeof buffer);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  std::size_t written = 0;
  while (written < length) {
    DWORD n = 0;
    // A write may take only part of the text, so the loop advances by `n`; stopping at zero keeps
    // it from spinning forever.
    if (!::WriteFile(err, buffer + written,
                     static_cast<DWORD>(length - written), &n, nullptr) ||
        n == 0) {
      return;
    }
    written += n;
  }
}

void install_crash_note() {
  if (g_installed.exchange(true)) return;
  g_previous_abort = std::signal(SIGABRT, on_abort);
  g_previous_filter = ::SetUnhandledExceptionFilter(on_unhandled_exception);
}

}  // namespace platform
