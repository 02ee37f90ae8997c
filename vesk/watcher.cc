#include "vesk/watcher.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vesk {
namespace {

// With inotify a full rescan still happens this often, in case an event was
// lost; without it, this is how often we look.
constexpr int kRescanMillis = 2000;
constexpr int kPollMillis = 200;

bool add_watch(int inotify, int dir_fd, std::uint32_t mask) {
  // Watching through the descriptor's own /proc entry watches exactly the
  // directory we opened, whatever its path now points at.
  const std::string path = "/proc/self/fd/" + std::to_string(dir_fd);
  return ::inotify_add_watch(inotify, path.c_str(), mask | IN_ONLYDIR) >= 0;
}

}  // namespace

void Watcher::start(const Perch& perch, int out_fd) {
  out_fd_ = out_fd;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) {
    signals_.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  inotify_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify_.valid()) return;
  constexpr std::uint32_t kArrivals = IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE;
  if (!add_watch(inotify_.get(), perch.new_fd(), kArrivals) ||
      !add_watch(inotify_.get(), perch.dir_fd(), kArrivals)) {
    inotify_.reset();
  }
}

Watcher::Wake Watcher::wait() {
  pollfd fds[3] = {{inotify_.get(), POLLIN, 0},
                   {signals_.get(), POLLIN, 0},
                   // No events asked: only errors and hang-ups come back.
                   {out_fd_, 0, 0}};
  int n = ::poll(fds, 3, polling() ? kPollMillis : kRescanMillis);
  if (n <= 0) return Wake::Rescan;
  if (fds[1].revents & POLLIN) {
    signalfd_siginfo info{};
    if (::read(signals_.get(), &info, sizeof info) > 0) return Wake::Signal;
  }
  if (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) {
    return Wake::OutputClosed;
  }
  if (fds[0].revents & POLLIN) {
    // Drain the queue; what the events say does not matter, an overflow
    // included: the caller rescans anyway.
    alignas(inotify_event) char buffer[4096];
    while (::read(inotify_.get(), buffer, sizeof buffer) > 0) {
    }
  }
  return Wake::Rescan;
}

}  // namespace vesk
