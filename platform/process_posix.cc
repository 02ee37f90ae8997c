#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/live_resources.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

// An owned descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The two ends of a pipe, both close-on-exec from the start so that a child
// spawned by another thread at the same moment cannot inherit them.
struct Pipe {
  Fd read;
  Fd write;
};

// Moves `fd` to a number above the standard streams. The child's dup2 onto
// 0, 1 and 2 would otherwise clobber one of our own pipe ends (possible when
// the parent runs with a standard stream closed).
bool move_above_std_streams(Fd* fd, int* err) {
  if (fd->get() > STDERR_FILENO) return true;
  const int moved = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) {
    *err = errno;
    return false;
  }
  fd->reset(moved);
  return true;
}

bool make_pipe(Pipe* pipe, int* err) {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    *err = errno;
    return false;
  }
  pipe->read.reset(fds[0]);
  pipe->write.reset(fds[1]);
  return move_above_std_streams(&pipe->read, err) &&
         move_above_std_streams(&pipe->write, err);
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool is_variable_name(std::string_view name) {
  return !name.empty() && !has_nul(name) &&
         name.find('=') == std::string_view::npos;
}

// Strings that cannot travel through exec unchanged: a NUL would silently cut
// an argument short, an '=' in a name would set a different variable.
bool spec_is_representable(const ProcessSpec& spec) {
  if (has_nul(spec.program)) return false;
  if (spec.working_directory && has_nul(*spec.working_directory)) {
    return false;
  }
  for (const std::string& arg : spec.args) {
    if (has_nul(arg)) return false;
  }
  for (const auto& [name, value] : spec.env_additions) {
    if (!is_variable_name(name) || has_nul(value)) return false;
  }
  for (const std::string& name : spec.env_removals) {
    if (!is_variable_name(name)) return false;
  }
  return true;
}

std::string_view env_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

// The inherited environment (unless an empty one is asked for) without the
// removed names, with the additions applied in order; a later addition of the
// same name replaces an earlier one.
std::vector<std::string> build_environment(const ProcessSpec& spec) {
  std::vector<std::string> entries;
  for (char** entry = environ;
       spec.inherit_environment && entry != nullptr && *entry != nullptr;
       ++entry) {
    entries.emplace_back(*entry);
  }
  std::erase_if(entries, [&spec](const std::string& entry) {
    return std::find(spec.env_removals.begin(), spec.env_removals.end(),
                     env_name(entry)) != spec.env_removals.end();
  });
  for (const auto& [name, value] : spec.env_additions) {
    std::erase_if(entries, [&name = name](const std::string& entry) {
      return env_name(entry) == name;
    });
    entries.push_back(name);
    entries.back().append("=").append(value);
  }
  return entries;
}

std::vector<char*> c_string_array(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the spawn attribute objects so every exit path destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  SpawnSetup(SpawnSetup&&) = delete;
  SpawnSetup& operator=(SpawnSetup&&) = delete;
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
  }

  // Wires the pipes to the child's standard streams, closes every other
  // descriptor in the child and gives it default signal handling: the parent
  // ignores SIGPIPE, and an ignored SIGPIPE would survive exec and change how
  // the child's own pipelines end. With `own_group` the child leads a new
  // process group, so that it can be ended with everything it started.
  int prepare(int child_stdin, int child_stdout, int child_stderr,
              const std::optional<std::string>& directory, bool own_group) {
    if (!actions_ok_ || !attr_ok_) return ENOMEM;
    int rc = ::posix_spawn_file_actions_adddup2(&actions_, child_stdin, 0);
    if (rc == 0) {
      rc = ::posix_spawn_file_actions_adddup2(&actions_, child_stdout, 1);
    }
    if (rc == 0) {
      rc = ::posix_spawn_file_actions_adddup2(&actions_, child_stderr, 2);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    // Descriptors opened elsewhere in the process without close-on-exec (a
    // std::ofstream, for one) must not reach the child either.
    if (rc == 0) {
      rc = ::posix_spawn_file_actions_addclosefrom_np(&actions_,
                                                      STDERR_FILENO + 1);
    }
#endif
    if (rc == 0 && directory) {
      rc =
          ::posix_spawn_file_actions_addchdir_np(&actions_, directory->c_str());
    }
    if (rc == 0 && own_group) rc = ::posix_spawnattr_setpgroup(&attr_, 0);
    sigset_t signals;
    sigemptyset(&signals);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr_, &signals);
    sigaddset(&signals, SIGPIPE);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr_, &signals);
    if (rc == 0) {
      const int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                        (own_group ? POSIX_SPAWN_SETPGROUP : 0);
      rc = ::posix_spawnattr_setflags(&attr_, static_cast<short>(flags));
    }
    return rc;
  }

  const posix_spawn_file_actions_t* actions() const {
    return &actions_;
  }
  const posix_spawnattr_t* attr() const {
    return &attr_;
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

// One output stream of the child, read until its end.
struct Reader {
  Fd* fd;
  std::string* bytes;
  bool failed = false;
};

// Reads what is available; closes the descriptor at end of stream or on a
// failure, which leaves the stream empty.
void read_some(Reader* reader) {
  std::array<char, std::size_t{64} * 1024> buf;
  const ssize_t n = ::read(reader->fd->get(), buf.data(), buf.size());
  if (n > 0) {
    reader->bytes->append(buf.data(), static_cast<std::size_t>(n));
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n < 0) reader->failed = true;
  reader->fd->reset();
}

// Writes what the pipe takes now. A child that ended or closed its input
// makes the rest undeliverable (EPIPE, with SIGPIPE ignored by the caller);
// that is not our failure, so writing simply stops.
void write_some(Fd* fd, std::string_view pending, std::size_t* written) {
  const std::string_view rest = pending.substr(*written);
  const ssize_t n = ::write(fd->get(), rest.data(), rest.size());
  if (n >= 0) {
    *written += static_cast<std::size_t>(n);
    if (*written == pending.size()) fd->reset();
    return;
  }
  if (errno == EINTR || errno == EAGAIN) return;
  fd->reset();
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Milliseconds poll may wait before the deadline; -1 without one.
int poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      *deadline - std::chrono::steady_clock::now());
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

// Reads what the pipe still holds without waiting for more, then closes it:
// after the child is killed, a process that left its group may keep the
// write end open for ever.
void drain(Reader* reader) {
  if (!reader->fd->open()) return;
  if (::fcntl(reader->fd->get(), F_SETFL,
              ::fcntl(reader->fd->get(), F_GETFL) | O_NONBLOCK) == 0) {
    std::array<char, std::size_t{64} * 1024> buf;
    ssize_t n = 0;
    while ((n = ::read(reader->fd->get(), buf.data(), buf.size())) > 0) {
      reader->bytes->append(buf.data(), static_cast<std::size_t>(n));
    }
  }
  reader->fd->reset();
}

// Feeds standard input and drains both outputs in one loop, so that a child
// writing much before it reads can never deadlock against us. At the
// deadline the child's process group is killed, what the pipes hold is
// read, and *timed_out is set. Returns false with *err only when poll itself
// fails.
bool pump(pid_t pid, const Deadline& deadline, Fd* stdin_fd,
          std::string_view stdin_bytes, Reader* out, Reader* err_reader,
          bool* timed_out, int* err) {
  std::size_t written = 0;
  if (stdin_fd->open() &&
      ::fcntl(stdin_fd->get(), F_SETFL,
              ::fcntl(stdin_fd->get(), F_GETFL) | O_NONBLOCK) != 0) {
    *err = errno;
    return false;
  }
  while (stdin_fd->open() || out->fd->open() || err_reader->fd->open()) {
    std::array<pollfd, 3> fds{};
    fds[0] = {stdin_fd->get(), POLLOUT, 0};
    fds[1] = {out->fd->get(), POLLIN, 0};
    fds[2] = {err_reader->fd->get(), POLLIN, 0};
    // Closed descriptors are -1, which poll skips.
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (ready == 0 && deadline &&
        std::chrono::steady_clock::now() >= *deadline) {
      ::kill(-pid, SIGKILL);
      *timed_out = true;
      stdin_fd->reset();
      drain(out);
      drain(err_reader);
      return true;
    }
    if (fds[0].revents != 0) {
      if ((fds[0].revents & POLLOUT) != 0) {
        write_some(stdin_fd, stdin_bytes, &written);
      } else {
        stdin_fd->reset();  // POLLERR: the reading end is gone
      }
    }
    if (fds[1].revents != 0) read_some(out);
    if (fds[2].revents != 0) read_some(err_reader);
  }
  return true;
}

// The children run_process waits for; end_children may kill and reap them.
// Never destroyed: threads of abandoned tests may still use the registry
// while the process runs its exit handlers.
std::mutex& children_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::set<pid_t>& children() {
  static auto* live = new std::set<pid_t>;  // Guarded by children_mutex().
  return *live;
}

// Waits until the child has ended or the deadline has passed, leaving it
// unreaped; at the deadline its process group is killed and *timed_out set.
// For a child that closed its output streams but keeps running.
void await_deadline(pid_t pid, const Deadline& deadline, bool* timed_out) {
  if (!deadline || *timed_out) return;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info,
                 WEXITED | WNOWAIT | WNOHANG) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (info.si_pid == pid) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= *deadline) {
      ::kill(-pid, SIGKILL);
      *timed_out = true;
      return;
    }
    ::usleep(static_cast<useconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(
            std::min<std::chrono::steady_clock::duration>(pause,
                                                          *deadline - now))
            .count()));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Waits for the child to end and reaps it, unless end_children reaped it
// first (ECHILD). The child stays a zombie until it leaves the registry, so
// its pid cannot be reused while end_children may still signal it.
bool wait_for(pid_t pid, int* status, int* err) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) <
         0) {
    if (errno != EINTR) break;
  }
  {
    const std::lock_guard<std::mutex> guard(children_mutex());
    if (children().erase(pid) == 0) {
      *err = ECHILD;
      return false;
    }
  }
  while (::waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) {
      *err = errno;
      return false;
    }
  }
  return true;
}

}  // namespace

namespace live {

void end_children() noexcept {
  const std::lock_guard<std::mutex> guard(children_mutex());
  for (const pid_t pid : children()) {
    ::kill(pid, SIGKILL);
    // A child started with a time limit leads its own group: end what it
    // started too. No other group can bear its id while it is unreaped.
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  children().clear();
}

}  // namespace live

bool run_process(const ProcessSpec& spec, ProcessResult* result,
                 OsError* error) {
  const auto fail = [error](int code) {
    *error = os_error_from_errno(code);
    return false;
  };
  if (spec.program.empty()) return fail(ENOENT);
  if (!spec_is_representable(spec)) return fail(EINVAL);

  int err = 0;
  Pipe in;
  Pipe out;
  Pipe errp;
  if (!make_pipe(&in, &err) || !make_pipe(&out, &err) ||
      !make_pipe(&errp, &err)) {
    return fail(err);
  }

  SpawnSetup setup;
  if (const int rc =
          setup.prepare(in.read.get(), out.write.get(), errp.write.get(),
                        spec.working_directory, spec.time_limit.has_value());
      rc != 0) {
    return fail(rc);
  }

  std::vector<std::string> argv_strings;
  argv_strings.reserve(spec.args.size() + 1);
  argv_strings.push_back(spec.program);
  argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv = c_string_array(argv_strings);
  std::vector<std::string> env_strings = build_environment(spec);
  std::vector<char*> envp = c_string_array(env_strings);

  // glibc reports a failed exec as posix_spawnp's own result, so a program
  // that cannot run never shows up as a child exiting with 127.
  pid_t pid = -1;
  {
    // Spawned and recorded in one step, so end_children never misses one.
    const std::lock_guard<std::mutex> guard(children_mutex());
    if (live::ended()) return fail(ECANCELED);
    if (const int rc =
            ::posix_spawnp(&pid, spec.program.c_str(), setup.actions(),
                           setup.attr(), argv.data(), envp.data());
        rc != 0) {
      return fail(rc);
    }
    children().insert(pid);
  }

  // Only the child keeps these ends; holding them would hide end of stream.
  in.read.reset();
  out.write.reset();
  errp.write.reset();

  ProcessResult collected;
  const std::string_view stdin_bytes =
      spec.stdin_bytes ? std::string_view(*spec.stdin_bytes) : "";
  if (stdin_bytes.empty()) in.write.reset();
  Reader out_reader{&out.read, &collected.stdout_bytes};
  Reader err_reader{&errp.read, &collected.stderr_bytes};
  Deadline deadline;
  if (spec.time_limit) {
    deadline = std::chrono::steady_clock::now() + *spec.time_limit;
  }
  if (!pump(pid, deadline, &in.write, stdin_bytes, &out_reader, &err_reader,
            &collected.timed_out, &err)) {
    // Without a working poll the output cannot be collected; do not leave the
    // child running or unreaped.
    in.write.reset();
    out.read.reset();
    errp.read.reset();
    ::kill(pid, SIGKILL);
    int ignored = 0;
    int wait_err = 0;
    (void)wait_for(pid, &ignored, &wait_err);
    return fail(err);
  }
  if (out_reader.failed) collected.stdout_bytes.clear();
  if (err_reader.failed) collected.stderr_bytes.clear();

  await_deadline(pid, deadline, &collected.timed_out);
  int status = 0;
  if (!wait_for(pid, &status, &err)) return fail(err);
  collected.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  *result = std::move(collected);
  return true;
}

}  // namespace platform
