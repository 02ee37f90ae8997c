#include <cerrno>
#include <csignal>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "vesk/fd.h"
#include "vesk/watcher.h"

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

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The writing end of the fallback's pipe, for the handler.
volatile sig_atomic_t g_signal_pipe = -1;

extern "C" void note_signal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already says that a signal came.
  (void)::write(static_cast<int>(g_signal_pipe), &byte, 1);
  errno = saved;
}

bool ignored_from_start(int signal) {
  struct sigaction old {};
  return ::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

struct Watcher::State {
  UniqueFd inotify;
  // Readable when a signal arrived: a signal descriptor, or the reading end
  // of a pipe that the handlers write to.
  UniqueFd signals;
  bool signal_pipe = false;
  int out_fd = -1;
  // A change seen while waiting to write, still to be rescanned for.
  bool changed = false;
};

Watcher::Watcher() : state_(std::make_unique<State>()) {}
Watcher::~Watcher() = default;

bool Watcher::polling() const {
  return !state_->inotify.valid();
}

Status Watcher::start(const Perch& perch, int out_fd) {
  state_->out_fd = out_fd;
  // A signal ignored from the start is discarded before a signal descriptor
  // could see it, so it stays ignored on both paths.
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) {
    if (!ignored_from_start(signal)) sigaddset(&set, signal);
  }
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0) {
    state_->signals.reset(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  }
  if (!state_->signals.valid()) {
    // No signal descriptor: handlers that write to a pipe instead.
    const int code = errno;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
      (void)::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      return Status::os_failure("cannot watch for signals (signalfd: " +
                                    os_error_text(code) + "; pipe)",
                                OsResult::failure(errno));
    }
    state_->signals.reset(ends[0]);
    g_signal_pipe = ends[1];  // Kept open for the life of the process.
    state_->signal_pipe = true;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
      if (sigismember(&set, signal) == 1) {
        (void)::sigaction(signal, &action, nullptr);
      }
    }
    (void)::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
  state_->inotify.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!state_->inotify.valid()) return Status::success();
  constexpr std::uint32_t kArrivals = IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE;
  if (!add_watch(state_->inotify.get(), perch.new_fd(), kArrivals) ||
      !add_watch(state_->inotify.get(), perch.dir_fd(), kArrivals)) {
    state_->inotify.reset();
  }
  return Status::success();
}

namespace {

bool took_signal(const pollfd& fd, int signals, bool signal_pipe) {
  if ((fd.revents & POLLIN) == 0) return false;
  signalfd_siginfo info{};
  const std::size_t size = signal_pipe ? 1 : sizeof info;
  return ::read(signals, &info, size) > 0;
}

void drain_events(int inotify) {
  // What the events say does not matter, an overflow included: the caller
  // rescans anyway.
  alignas(inotify_event) char buffer[4096];
  while (::read(inotify, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

Watcher::Wake Watcher::wait_writable() {
  pollfd fds[3] = {{state_->inotify.get(), POLLIN, 0},
                   {state_->signals.get(), POLLIN, 0},
                   {state_->out_fd, POLLOUT, 0}};
  int n = ::poll(fds, 3, polling() ? kPollMillis : kRescanMillis);
  if (n <= 0) return Wake::Rescan;
  if (took_signal(fds[1], state_->signals.get(), state_->signal_pipe)) {
    return Wake::Signal;
  }
  if (fds[0].revents & POLLIN) {
    drain_events(state_->inotify.get());
    state_->changed = true;
    return Wake::Rescan;
  }
  // An error or hang-up of the output is for the write to report.
  if (fds[2].revents != 0) return Wake::Writable;
  return Wake::Rescan;
}

Watcher::Wake Watcher::wait() {
  if (state_->changed) {
    state_->changed = false;
    return Wake::Rescan;
  }
  pollfd fds[3] = {{state_->inotify.get(), POLLIN, 0},
                   {state_->signals.get(), POLLIN, 0},
                   // No events asked: only errors and hang-ups come back.
                   {state_->out_fd, 0, 0}};
  int n = ::poll(fds, 3, polling() ? kPollMillis : kRescanMillis);
  if (n <= 0) return Wake::Rescan;
  if (took_signal(fds[1], state_->signals.get(), state_->signal_pipe)) {
    return Wake::Signal;
  }
  if (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) {
    return Wake::OutputClosed;
  }
  if (fds[0].revents & POLLIN) drain_events(state_->inotify.get());
  return Wake::Rescan;
}

}  // namespace vesk
