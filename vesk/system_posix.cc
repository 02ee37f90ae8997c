#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk/system.h"

namespace vesk::sys {

std::uint64_t now_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000U +
         static_cast<std::uint64_t>(now.tv_nsec);
}

bool utc_parts(std::int64_t seconds, std::tm* out) {
  const auto time = static_cast<std::time_t>(seconds);
  return ::gmtime_r(&time, out) != nullptr;
}

long process_id() {
  return static_cast<long>(::getpid());
}

std::uint64_t random_u64() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) == sizeof value) return value;
  // Without the kernel's generator the clock and a counter still make names
  // unique together with the pid.
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ ++counter;
}

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

long read_some(int fd, char* buffer, std::size_t size, int* error) {
  while (true) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Input shared in non-blocking mode: wait for it.
      pollfd ready = {fd, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (errno != EINTR) {
      *error = errno;
      return -1;
    }
  }
}

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> env(std::string_view name) {
  // The tool never starts threads, so nothing changes the environment.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

ClosedStreams prepare_process() {
  ::umask(077);
  std::signal(SIGPIPE, SIG_IGN);
  ClosedStreams closed;
  bool* flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *flags[fd] = true;
    // Opened for the other direction: every read or write on it fails
    // with EBADF, as on the closed stream.
    int filler = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (filler >= 0 && filler != fd) {
      ::dup2(filler, fd);
      ::close(filler);
    }
  }
  return closed;
}

}  // namespace vesk::sys
