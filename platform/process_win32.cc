#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>

#include "platform/live_resources.h"
#include "platform/process.h"
#include "platform/shell_search.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

// An owned kernel handle, closed when it goes out of scope.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)) {}
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  bool open() const { return handle_ != nullptr; }
  void reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A pipe whose ends start out non-inheritable; only the child's end is made
// inheritable, and only the explicit handle list below lets it reach the
// child, so a process started by another thread at the same moment never
// receives it.
struct Pipe {
  Handle read;
  Handle write;
};

bool make_pipe(Pipe* pipe, bool child_reads, OsError* error) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, 0)) {
    *error = last_os_error();
    return false;
  }
  pipe->read.reset(read);
  pipe->write.reset(write);
  const HANDLE child_end = child_reads ? read : write;
  if (!::SetHandleInformation(child_end, HANDLE_FLAG_INHERIT,
                              HANDLE_FLAG_INHERIT)) {
    *error = last_os_error();
    return false;
  }
  return true;
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool is_variable_name(std::string_view name) {
  return !name.empty() && !has_nul(name) &&
         name.find('=') == std::string_view::npos;
}

// Whether `text` comes out of the conversion to wide text unchanged: bytes
// that are not UTF-8 would reach the child as U+FFFD, a different string.
bool converts_exactly(std::string_view text) {
  return from_wide(to_wide(text)) == text;
}

// Strings that cannot travel to the child unchanged: a NUL would cut an
// argument short, an '=' in a name would set a different variable, a quote
// in the program name cannot be written on a Windows command line, and text
// that is not UTF-8 has no wide form.
bool spec_is_representable(const ProcessSpec& spec) {
  if (has_nul(spec.program) || spec.program.find('"') != std::string::npos ||
      !converts_exactly(spec.program)) {
    return false;
  }
  for (const std::string& arg : spec.args) {
    if (has_nul(arg) || !converts_exactly(arg)) return false;
  }
  for (const auto& [name, value] : spec.env_additions) {
    if (!is_variable_name(name) || has_nul(value) || !converts_exactly(name) ||
        !converts_exactly(value)) {
      return false;
    }
  }
  for (const std::string& name : spec.env_removals) {
    if (!is_variable_name(name) || !converts_exactly(name)) return false;
  }
  if (spec.working_directory && (has_nul(*spec.working_directory) ||
                                 !converts_exactly(*spec.working_directory))) {
    return false;
  }
  return true;
}

// One argument as the C runtime's command-line parser (and
// CommandLineToArgvW) reads it back: quoted when it is empty or holds a
// blank or a quote; inside the quotes a run of backslashes is doubled when a
// quote follows it (and at the end), and each quote is escaped.
void append_quoted(std::wstring_view arg, std::wstring* line) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line->append(arg);
    return;
  }
  line->push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line->append(backslashes * 2 + 1, L'\\');
    } else {
      line->append(backslashes, L'\\');
    }
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

// The program name is parsed by simpler rules (no escapes at all): quoting
// it whole is enough, since it holds no quote.
std::wstring command_line(const ProcessSpec& spec) {
  std::wstring line = L"\"" + to_wide(spec.program) + L"\"";
  for (const std::string& arg : spec.args) {
    line.push_back(L' ');
    append_quoted(to_wide(arg), &line);
  }
  return line;
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool less_ignoring_case(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()),
                                TRUE) == CSTR_LESS_THAN;
}

// The name of "NAME=value"; the hidden per-drive entries ("=C:=C:\dir")
// start with '=' and have their name up to the second one.
std::wstring_view env_name(std::wstring_view entry) {
  const std::size_t equals = entry.find(L'=', entry.empty() ? 0 : 1);
  return entry.substr(0, equals);
}

// Removes every entry named `name`, in any case.
void remove_variable(std::vector<std::wstring>* entries,
                     const std::wstring& name) {
  std::erase_if(*entries, [&name](const std::wstring& entry) {
    return equal_ignoring_case(env_name(entry), name);
  });
}

// The inherited environment without the removed names, with the additions
// applied in order (names compare without regard to case, as Windows does),
// sorted by name as Windows expects of an environment block.
std::vector<wchar_t> environment_block(const ProcessSpec& spec) {
  std::vector<std::wstring> entries;
  wchar_t* strings =
      spec.inherit_environment ? ::GetEnvironmentStringsW() : nullptr;
  if (strings != nullptr) {
    for (const wchar_t* entry = strings; *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
      entries.emplace_back(entry);
    }
    ::FreeEnvironmentStringsW(strings);
  }
  for (const std::string& name : spec.env_removals)
    remove_variable(&entries, to_wide(name));
  for (const auto& [name, value] : spec.env_additions) {
    const std::wstring wide_name = to_wide(name);
    remove_variable(&entries, wide_name);
    entries.push_back(wide_name + L"=" + to_wide(value));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return less_ignoring_case(env_name(a), env_name(b));
                   });
  std::vector<wchar_t> block;
  for (const std::wstring& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

std::vector<std::wstring> split_list(const std::wstring& list) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(L';', start), list.size());
    std::wstring item = list.substr(start, end - start);
    // PATH entries may be quoted to hold a ';'-free path with blanks.
    if (item.size() >= 2 && item.front() == L'"' && item.back() == L'"') {
      item = item.substr(1, item.size() - 2);
    }
    if (!item.empty()) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

std::wstring env_value(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

bool is_file(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The candidates for `name` in one place: the name itself when it already
// has an extension, then the name with each extension of PATHEXT.
std::vector<std::filesystem::path> candidates(
    const std::filesystem::path& name,
    const std::vector<std::wstring>& extensions) {
  std::vector<std::filesystem::path> paths;
  if (name.has_extension()) paths.push_back(name);
  for (const std::wstring& extension : extensions) {
    std::filesystem::path with = name;
    with += extension;
    paths.push_back(std::move(with));
  }
  return paths;
}

std::wstring system_dir() {
  std::wstring dir(MAX_PATH, L'\0');
  const UINT size =
      ::GetSystemDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
  dir.resize(size < dir.size() ? size : 0);
  return dir;
}

// Git for Windows' own bash, from the install location it records.
bool git_for_windows_bash(std::filesystem::path* found) {
  for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    std::wstring value(MAX_PATH, L'\0');
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(root, L"SOFTWARE\\GitForWindows", L"InstallPath",
                       RRF_RT_REG_SZ, nullptr, value.data(),
                       &bytes) != ERROR_SUCCESS) {
      continue;
    }
    value.resize(wcsnlen(value.c_str(), value.size()));
    const std::filesystem::path bash =
        std::filesystem::path(value) / L"bin" / L"bash.exe";
    if (is_file(bash)) {
      *found = bash;
      return true;
    }
  }
  return false;
}

// The platform's program search: a name with a directory part is taken as
// it is; a bare name is looked up in each PATH directory in order. Either
// way the extensions of PATHEXT are tried when the name has none. The
// current directory is not searched: a program dropped there must not
// shadow the one on PATH. For the shell (`bash`), the system folder and the
// Store's alias folders are passed over (see shell_search.h); when no other
// PATH folder has it, Git for Windows' bash is taken from the location its
// installer records.
bool find_program(const std::string& program, std::filesystem::path* found) {
  const std::filesystem::path name(to_wide(program));
  std::wstring pathext = env_value(L"PATHEXT");
  if (pathext.empty()) pathext = L".COM;.EXE;.BAT;.CMD";
  const std::vector<std::wstring> extensions = split_list(pathext);
  std::vector<std::filesystem::path> dirs;
  const bool shell = is_shell_name(name.native());
  if (program.find_first_of("/\\:") != std::string::npos) {
    dirs.emplace_back();
  } else {
    const std::wstring system = shell ? system_dir() : std::wstring();
    for (std::wstring& dir : split_list(env_value(L"PATH"))) {
      if (shell && passed_over_for_shell(dir, system)) continue;
      dirs.emplace_back(std::move(dir));
    }
  }
  for (const std::filesystem::path& dir : dirs) {
    for (const std::filesystem::path& candidate :
         candidates(name, extensions)) {
      const std::filesystem::path full =
          dir.empty() ? candidate : dir / candidate;
      if (is_file(full)) {
        *found = full;
        return true;
      }
    }
  }
  return shell && git_for_windows_bash(found);
}

// Batch files run through cmd.exe, which reads its command line by rules of
// its own: arguments quoted for programs could change what it does.
bool is_batch_file(const std::filesystem::path& path) {
  const std::wstring extension = path.extension().native();
  return equal_ignoring_case(extension, L".bat") ||
         equal_ignoring_case(extension, L".cmd");
}

// The attribute list of the start: exactly the child's three standard
// handles are inherited.
class HandleList {
 public:
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  HandleList(std::array<HANDLE, 3> handles) : handles_(handles) {}
  ~HandleList() {
    if (initialized_) ::DeleteProcThreadAttributeList(list());
  }

  bool init(OsError* error) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      *error = last_os_error();
      return false;
    }
    initialized_ = true;
    if (!::UpdateProcThreadAttribute(
            list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
            handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      *error = last_os_error();
      return false;
    }
    return true;
  }

  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::array<HANDLE, 3> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

// Reads `pipe` to its end. A failure other than the end of the pipe leaves
// the stream empty.
void drain(HANDLE pipe, std::string* bytes) {
  std::array<char, 64 * 1024> buf;
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(pipe, buf.data(), static_cast<DWORD>(buf.size()), &n,
                    nullptr)) {
      if (::GetLastError() != ERROR_BROKEN_PIPE) bytes->clear();
      return;
    }
    if (n == 0) return;
    bytes->append(buf.data(), n);
  }
}

// Writes all of `bytes`; a child that ended or closed its input makes the
// rest undeliverable, which is not our failure, so writing simply stops.
void feed(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(pipe, bytes.data(), chunk, &written, nullptr)) return;
    bytes.remove_prefix(written);
  }
}

// The children run_process waits for; end_children may end them. A handle
// leaves the registry before it is closed, so end_children never uses a
// closed handle.
// Never destroyed: threads of abandoned tests may still use the registry
// while the process runs its exit handlers.
std::mutex& children_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Each child's process handle and its job (nullptr when it has none).
std::map<HANDLE, HANDLE>& children() {
  static auto* live =
      new std::map<HANDLE, HANDLE>;  // Guarded by children_mutex().
  return *live;
}

// A job that ends every process in it when its last handle closes: the
// child, and whatever the child starts (a shell's launcher starts the real
// shell, which starts the tool). Our handle is the only one, so the tree
// ends when run_process is done with it, when end_children terminates it,
// and when this process dies. Jobs nest (Windows 8 and later), so a runner
// that itself runs in a CI system's job can still make one; where the
// system refuses, the child runs without one (nullptr).
HANDLE make_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Ends the child's job (or the child, without one) when the time limit runs
// out before finish() is called. Without a limit it does nothing.
class TimeLimit {
 public:
  TimeLimit(const std::optional<std::chrono::milliseconds>& limit, HANDLE job,
            HANDLE process)
      : limit_(limit), job_(job), process_(process) {}
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;
  ~TimeLimit() { (void)finish(); }

  // False when the watching thread cannot be started.
  bool start() {
    if (!limit_) return true;
    try {
      watcher_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Stops watching; true when the limit ran out and the child was ended.
  bool finish() {
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return expired_;
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, *limit_, [this] { return done_; })) return;
    expired_ = true;
    // The status a signal gives on POSIX: -1.
    const UINT ended = static_cast<UINT>(-1);
    if (job_ != nullptr) ::TerminateJobObject(job_, ended);
    ::TerminateProcess(process_, ended);
  }

  std::optional<std::chrono::milliseconds> limit_;
  HANDLE job_;
  HANDLE process_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;     // Guarded by mutex_.
  bool expired_ = false;  // Written by the watcher before it ends.
  std::thread watcher_;
};

class TrackedChild {
 public:
  explicit TrackedChild(HANDLE process) : process_(process) {}
  TrackedChild(const TrackedChild&) = delete;
  TrackedChild& operator=(const TrackedChild&) = delete;
  ~TrackedChild() {
    const std::lock_guard<std::mutex> guard(children_mutex());
    children().erase(process_);
  }

 private:
  HANDLE process_;
};

}  // namespace

namespace live {

void end_children() noexcept {
  const std::lock_guard<std::mutex> guard(children_mutex());
  for (const auto& [process, job] : children()) {
    // The job first, so no grandchild keeps running in the sandbox.
    if (job != nullptr) ::TerminateJobObject(job, 1);
    ::TerminateProcess(process, 1);
    ::WaitForSingleObject(process, INFINITE);
  }
  children().clear();
}

}  // namespace live

bool run_process(const ProcessSpec& spec, ProcessResult* result,
                 OsError* error) {
  if (spec.program.empty()) {
    *error = os_error_from_errno(ENOENT);
    return false;
  }
  if (!spec_is_representable(spec)) {
    *error = os_error_from_errno(EINVAL);
    return false;
  }
  std::filesystem::path program;
  if (!find_program(spec.program, &program)) {
    *error = os_error_from_errno(ENOENT);
    return false;
  }
  if (is_batch_file(program)) {
    *error = os_error_from_errno(ENOEXEC);
    return false;
  }

  Pipe in;
  Pipe out;
  Pipe err;
  if (!make_pipe(&in, true, error) || !make_pipe(&out, false, error) ||
      !make_pipe(&err, false, error)) {
    return false;
  }
  HandleList inherited({in.read.get(), out.write.get(), err.write.get()});
  if (!inherited.init(error)) return false;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.read.get();
  startup.StartupInfo.hStdOutput = out.write.get();
  startup.StartupInfo.hStdError = err.write.get();
  startup.lpAttributeList = inherited.list();

  std::wstring line = command_line(spec);
  std::vector<wchar_t> environment = environment_block(spec);
  const std::wstring directory =
      spec.working_directory ? to_wide(*spec.working_directory) : L"";
  // Without a console of our own (output redirected, started by a service or
  // a terminal emulator's pipe), a console child would get a new console
  // window of its own; its streams are our pipes, so it needs none.
  // Suspended until it is in its job, so nothing it starts escapes it.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT |
                CREATE_SUSPENDED;
  if (::GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;
  Handle job(make_job());
  PROCESS_INFORMATION info{};
  {
    // Started and recorded in one step, so end_children never misses one.
    const std::lock_guard<std::mutex> guard(children_mutex());
    if (live::ended()) {
      *error = os_error_from_errno(ECANCELED);
      return false;
    }
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          flags, environment.data(),
                          spec.working_directory ? directory.c_str() : nullptr,
                          &startup.StartupInfo, &info)) {
      *error = last_os_error();
      return false;
    }
    if (job.open() && !::AssignProcessToJobObject(job.get(), info.hProcess)) {
      job.reset();
    }
    children().emplace(info.hProcess, job.get());
  }
  Handle process(info.hProcess);
  const TrackedChild tracked(info.hProcess);
  const bool resumed = ::ResumeThread(info.hThread) != static_cast<DWORD>(-1);
  ::CloseHandle(info.hThread);
  if (!resumed) {
    *error = last_os_error();
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    return false;
  }

  // Only the child keeps these ends; holding them would hide end of stream.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  ProcessResult collected;
  // The time limit: at the deadline the job (the child and all it started)
  // ends, which closes the pipes the readers below wait on.
  TimeLimit limit(spec.time_limit, job.get(), process.get());
  if (!limit.start()) {
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    *error = os_error_from_errno(EAGAIN);
    return false;
  }
  const std::string_view stdin_bytes =
      spec.stdin_bytes ? std::string_view(*spec.stdin_bytes) : "";
  if (stdin_bytes.empty()) in.write.reset();
  // Anonymous pipes have no overlapped I/O: standard error and standard input
  // get threads of their own, standard output is read here, so a child that
  // fills one pipe while we wait on another never blocks.
  std::thread err_reader;
  std::thread in_writer;
  bool readers_started = true;
  try {
    err_reader = std::thread(drain, err.read.get(), &collected.stderr_bytes);
    if (in.write.open()) {
      in_writer = std::thread([&in, stdin_bytes] {
        feed(in.write.get(), stdin_bytes);
        in.write.reset();
      });
    }
  } catch (const std::system_error&) {
    // Without its readers the child could block for ever: end it, which
    // also ends whichever helper did start.
    readers_started = false;
    ::TerminateProcess(process.get(), 1);
  }
  if (readers_started) drain(out.read.get(), &collected.stdout_bytes);
  if (err_reader.joinable()) err_reader.join();
  if (in_writer.joinable()) in_writer.join();
  if (!readers_started) {
    ::WaitForSingleObject(process.get(), INFINITE);
    *error = os_error_from_errno(EAGAIN);
    return false;
  }

  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
    *error = last_os_error();
    return false;
  }
  collected.timed_out = limit.finish();
  DWORD status = 0;
  if (!::GetExitCodeProcess(process.get(), &status)) {
    *error = last_os_error();
    return false;
  }
  // Windows always reports a 32-bit status, a crash included (an access
  // violation is 0xC0000005, -1073741819).
  collected.exit_code = static_cast<int>(status);
  *result = std::move(collected);
  return true;
}

}  // namespace platform
