#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <unistd.h>

#include "platform/crash_note.h"

namespace platform {
namespace {

constexpr std::array<int, 5> kSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                         SIGILL};

// The actions these handlers replaced (the default, or a sanitizer's), put
// back before the signal is let through.
std::array<struct sigaction, kSignals.size()> g_previous{};
std::atomic<bool> g_installed{false};

void on_fatal_signal(int signal_number, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  write_crash_note();
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == signal_number) {
      (void)::sigaction(signal_number, &g_previous[i], nullptr);
    }
  }
  errno = saved_errno;
  // A fault raised by an instruction recurs when the handler returns and
  // then meets the previous action with its own details; a sent signal
  // (abort, kill) is sent again, to be delivered once this handler returns.
  if (info == nullptr || info->si_code <= 0) (void)::raise(signal_number);
}

}  // namespace

void write_crash_note() {
  char buffer[4096];
  const std::size_t length = crash_note_text(buffer, sizeof buffer);
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n =
        ::write(STDERR_FILENO, buffer + written, length - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void install_crash_note() {
  if (g_installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    (void)::sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

}  // namespace platform
