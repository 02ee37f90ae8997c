// The harness of vesk's end-to-end tests: the built tool started as a
// separate process with pipes on its streams, optionally under a wrapper
// (strace, bash), and the readers of what it printed.
#ifndef TESTS_E2E_VESK_PROCESS_H_
#define TESTS_E2E_VESK_PROCESS_H_

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::support {

// Generous bounds that only end a hung test; no assertion depends on them.
constexpr auto kHangLimit = std::chrono::seconds(30);

struct Result {
  int code = -1;  // -1 when a signal ended the process.
  std::string out;
  std::string err;
};

// The exit code in a wait status: -1 when a signal ended the process.
int exit_code(int status);

// The null-terminated array of C strings that exec wants.
std::vector<char*> pointers_to(std::vector<std::string>& texts);

// One started vesk process with pipes on its three streams. With a
// `wrapper` (a program found on PATH and its arguments), that program is
// started instead, with the tool's path and `args` after its own arguments.
// With `nonblocking`, its standard input and output are pipes in
// non-blocking mode, as an event loop would share them.
class Child {
 public:
  Child(const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env,
        const std::vector<std::string>& wrapper = {},
        bool nonblocking = false) {
    int in[2], out_pipe[2], err_pipe[2];
    const int shared = O_CLOEXEC | (nonblocking ? O_NONBLOCK : 0);
    if (::pipe2(in, shared) != 0 || ::pipe2(out_pipe, shared) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<std::string> argv_text = wrapper;
    argv_text.emplace_back(VESK_TOOL_PATH);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers_to(argv_text);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (name != "VESK_ID" && env.count(name) == 0) env_text.push_back(entry);
    }
    for (const auto& [name, value] : env) {
      env_text.push_back(name);
      env_text.back().append("=").append(value);
    }
    std::vector<char*> envp = pointers_to(env_text);
    // The signals the tests send reach the tool with their default action,
    // also when this test runs in the background with them ignored (a
    // listener rightly keeps ignoring what it was started ignoring).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    int rc = ::posix_spawnp(&pid_, argv_text[0].c_str(), &actions, &attr,
                            argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    in_ = in[1];
    out_ = out_pipe[0];
    err_ = err_pipe[0];
    if (rc != 0) throw std::runtime_error("posix_spawn failed");
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&&) = delete;
  Child& operator=(Child&&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    close_input();
    for (int fd : {out_, err_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  pid_t pid() const { return pid_; }

  // Feeds `bytes` (on a thread of its own, so a large input cannot block
  // against the child's output) and then closes the child's input.
  std::thread feed(std::string bytes) {
    return std::thread([this, bytes = std::move(bytes)] {
      std::string_view rest = bytes;
      while (!rest.empty()) {
        ssize_t n = ::write(in_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      close_input();
    });
  }

  // Stops reading the child's standard output, as a reader that went away.
  void close_output() {
    ::close(out_);
    out_ = -1;
    out_open_ = false;
  }

  void close_input() {
    int fd = in_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  // Reads standard output and standard error until `done` holds for what
  // has arrived, or both streams end. False on a hang. Without `with_out`
  // standard output is left unread, as by a reader that stopped reading.
  bool read_until(const std::function<bool()>& done, bool with_out = true) {
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    while (!done()) {
      if (!out_open_ && !err_open_) return false;
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fds[2] = {{out_open_ && with_out ? out_ : -1, POLLIN, 0},
                       {err_open_ ? err_ : -1, POLLIN, 0}};
      if (::poll(fds, 2, 100) <= 0) continue;
      pump(fds[0], &out_open_, &out);
      pump(fds[1], &err_open_, &err);
    }
    return true;
  }

  // Reads both streams to their end and waits for the exit.
  Result finish() {
    read_until([] { return false; });
    Result result;
    result.code = wait();
    result.out = out;
    result.err = err;
    return result;
  }

  // Whether the process ends within `limit`, reading nothing.
  bool ends_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info,
                   WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid_) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return exit_code(status);
  }

  std::string out;
  std::string err;

 private:
  static void pump(const pollfd& fd, bool* open, std::string* into) {
    if (fd.fd < 0 || fd.revents == 0) return;
    char buffer[65536];
    ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n > 0) {
      into->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      *open = false;
    }
  }

  pid_t pid_ = -1;
  std::atomic<int> in_{-1};
  int out_ = -1;
  int err_ = -1;
  bool out_open_ = true;
  bool err_open_ = true;
};

// One framed message as `recv` and `live` print it.
struct Frame {
  std::string id;
  std::string sender;
  std::string body;
};

// Splits the framed output into messages; fails the test on anything that
// is not exactly a sequence of frames.
std::vector<Frame> parse_frames(const std::string& text);

// Runs the tool under strace with `inject` (an `-e inject=` rule); the test
// is skipped without strace (scripts/ensure-deps.sh installs it).
std::vector<std::string> under_strace(const std::string& inject);

// Whether strace is installed and may trace here (a container can forbid it).
bool strace_works();

// The pid of the one child of `parent` (the tool under a wrapper).
pid_t child_of(pid_t parent);

// How often `part` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& part);

// The ids of the messages whose frame `text` holds whole.
std::set<std::string> whole_frames_in(const std::string& text,
                                      const std::vector<std::string>& ids);

// The pid of the tool itself, started under a wrapper (which may start
// helpers of its own first).
pid_t tool_under(Child* wrapper);

#define SKIP_WITHOUT_STRACE()                                   \
  do {                                                          \
    if (!strace_works())                                        \
      GTEST_SKIP() << "strace is missing or cannot trace here"; \
  } while (0)

}  // namespace vesk::support

#endif  // TESTS_E2E_VESK_PROCESS_H_
