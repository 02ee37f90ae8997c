#include "tests/e2e/vesk_process.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace vesk::support {

// The exit code in a wait status: -1 when a signal ended the process.
int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The null-terminated array of C strings that exec wants.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Splits the framed output into messages; fails the test on anything that
// is not exactly a sequence of frames.
std::vector<Frame> parse_frames(const std::string& text) {
  std::vector<Frame> frames;
  std::size_t at = 0;
  auto line = [&]() {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) throw std::runtime_error("unterminated line");
    std::string l = text.substr(at, end - at);
    at = end + 1;
    return l;
  };
  auto field = [&](const std::string& prefix) {
    std::string l = line();
    if (l.rfind(prefix, 0) != 0) throw std::runtime_error("expected " + prefix);
    return l.substr(prefix.size());
  };
  try {
    while (at < text.size()) {
      Frame frame;
      frame.id = field("--- vesk message ");
      frame.sender = field("from: ");
      field("time: ");
      std::size_t length = std::stoul(field("bytes: "));
      if (!line().empty()) throw std::runtime_error("expected blank line");
      frame.body = text.substr(at, length);
      at += length;
      if (frame.body.size() != length || text.substr(at, 1) != "\n") {
        throw std::runtime_error("short body");
      }
      ++at;
      if (field("--- end ") != frame.id) throw std::runtime_error("bad end");
      frames.push_back(std::move(frame));
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "bad framed output (" << e.what() << ") at byte " << at;
  }
  return frames;
}

// Runs the tool under strace with `inject` (an `-e inject=` rule); the test
// is skipped without strace (scripts/ensure-deps.sh installs it).
std::vector<std::string> under_strace(const std::string& inject) {
  // The leak checker of a sanitizer build cannot run under a tracer.
  const char* options =
      std::getenv("ASAN_OPTIONS");  // NOLINT(concurrency-mt-unsafe)
  const std::string asan =
      std::string(options == nullptr ? "" : options) + ":detect_leaks=0";
  return {"strace", "-qq",
          "-o",     "/dev/null",
          "-E",     "ASAN_OPTIONS=" + asan,
          "-e",     "inject=" + inject};
}

// Whether strace is installed and may trace here (a container can forbid it).
bool strace_works() {
  std::vector<std::string> argv_text = {"strace", "-qq", "-o", "/dev/null",
                                        "true"};
  std::vector<char*> argv = pointers_to(argv_text);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv_text[0].c_str(), &actions, nullptr,
                                argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The pid of the one child of `parent` (the tool under a wrapper).
pid_t child_of(pid_t parent) {
  const std::string path = "/proc/" + std::to_string(parent) + "/task/" +
                           std::to_string(parent) + "/children";
  std::string text;
  platform::OsError error;
  // No file once the parent has ended: then it has no child either.
  if (!platform::read_file(path, &text, &error) || text.empty()) return -1;
  return static_cast<pid_t>(std::stol(text));
}

// How often `part` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The ids of the messages whose frame `text` holds whole.
std::set<std::string> whole_frames_in(const std::string& text,
                                      const std::vector<std::string>& ids) {
  std::set<std::string> whole;
  for (const std::string& id : ids) {
    if (text.find("\n--- end " + id + "\n") != std::string::npos) {
      whole.insert(id);
    }
  }
  return whole;
}

// The pid of the tool itself, started under a wrapper (which may start
// helpers of its own first).
pid_t tool_under(Child* wrapper) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t tool = child_of(wrapper->pid());
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(tool) + "/comm");
    if (tool > 0 && std::getline(comm, name) && name == "vesk") return tool;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

}  // namespace vesk::support
