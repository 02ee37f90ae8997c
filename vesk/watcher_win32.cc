// Change notifications come from ReadDirectoryChangesW, overlapped, on new/
// and on the perch (where stop requests appear); Ctrl+C, Ctrl+Break and the
// closing of the console window through a console control handler. Like
// inotify events on Linux, notifications are only hints to rescan.
#include <memory>
#include <string>
#include <vector>

#include "vesk/watcher.h"
#include "vesk/windows_io.h"

namespace vesk {
namespace {

constexpr DWORD kRescanMillis = 2000;
constexpr DWORD kPollMillis = 200;
constexpr DWORD kNotifyBytes = 4096;
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME |
                           FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_LAST_WRITE;

// Set by the console control handler, which runs on a thread of its own.
HANDLE g_stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ::SetEvent(g_stop_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The system ends the process once this returns: let the listener
      // finish the message it is showing and exit by itself instead.
      ::SetEvent(g_stop_event);
      ::Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// One directory watched for changes.
class DirWatch {
 public:
  DirWatch() = default;
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;
  ~DirWatch() {
    if (pending_) {
      ::CancelIoEx(dir_, &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(dir_, &overlapped_, &ignored, TRUE);
    }
    if (dir_ != INVALID_HANDLE_VALUE) ::CloseHandle(dir_);
    if (overlapped_.hEvent != nullptr) ::CloseHandle(overlapped_.hEvent);
  }

  // Watches the directory open as `dir_fd`: a second, overlapped handle to
  // that very directory.
  bool start(int dir_fd) {
    dir_ = ::ReOpenFile(win::handle_of(dir_fd), FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED);
    if (dir_ == INVALID_HANDLE_VALUE) return false;
    overlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return overlapped_.hEvent != nullptr && arm();
  }

  HANDLE event() const { return overlapped_.hEvent; }

  // Takes the finished notification and asks for the next one.
  bool rearm() {
    DWORD ignored = 0;
    ::GetOverlappedResult(dir_, &overlapped_, &ignored, FALSE);
    pending_ = false;
    return arm();
  }

 private:
  bool arm() {
    ::ResetEvent(overlapped_.hEvent);
    pending_ =
        ::ReadDirectoryChangesW(dir_, buffer_.data(), kNotifyBytes, FALSE,
                                kChanges, nullptr, &overlapped_, nullptr) != 0;
    return pending_;
  }

  HANDLE dir_ = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  // DWORD-aligned, as the notification records require.
  std::vector<DWORD> buffer_ = std::vector<DWORD>(kNotifyBytes / sizeof(DWORD));
};

}  // namespace

struct Watcher::State {
  std::vector<std::unique_ptr<DirWatch>> watches;
  bool handler = false;
  // A change seen while about to write, still to be rescanned for.
  bool changed = false;
};

Watcher::Watcher() : state_(std::make_unique<State>()) {}

Watcher::~Watcher() {
  if (state_->handler) ::SetConsoleCtrlHandler(on_console_event, FALSE);
}

bool Watcher::polling() const {
  return state_->watches.empty();
}

Status Watcher::start(const Perch& perch, int /*out_fd*/) {
  // Whether nobody reads our output any more shows only when a message is
  // written: a pipe's writing end cannot be asked without writing to it.
  if (g_stop_event == nullptr) {
    g_stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_stop_event == nullptr) {
      return Status::os_failure("cannot watch for Ctrl+C",
                                OsResult::failure(win::last_errno()));
    }
  }
  // Without a console there is no Ctrl+C to take; stop requests still work.
  // A process started with Ctrl+C ignored keeps ignoring it: the system does
  // not call the handlers then.
  state_->handler = ::SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  for (int dir : {perch.new_fd(), perch.dir_fd()}) {
    auto watch = std::make_unique<DirWatch>();
    if (!watch->start(dir)) {
      state_->watches.clear();
      break;
    }
    state_->watches.push_back(std::move(watch));
  }
  return Status::success();
}

Watcher::Wake Watcher::wait_writable() {
  // Whether a pipe has room cannot be asked without writing to it: this only
  // looks, without waiting, for Ctrl+C and for changes (a stop request).
  std::vector<HANDLE> events = {g_stop_event};
  for (const auto& watch : state_->watches)
    events.push_back(watch->event());
  const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(events.size()),
                                              events.data(), FALSE, 0);
  if (woke == WAIT_OBJECT_0) return Wake::Signal;
  if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + events.size()) {
    if (!state_->watches[woke - WAIT_OBJECT_0 - 1]->rearm()) {
      state_->watches.clear();
    }
    state_->changed = true;
    return Wake::Rescan;
  }
  return Wake::Writable;
}

Watcher::Wake Watcher::wait() {
  if (state_->changed) {
    state_->changed = false;
    return Wake::Rescan;
  }
  std::vector<HANDLE> events = {g_stop_event};
  for (const auto& watch : state_->watches)
    events.push_back(watch->event());
  const DWORD woke =
      ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(),
                               FALSE, polling() ? kPollMillis : kRescanMillis);
  if (woke == WAIT_OBJECT_0) return Wake::Signal;
  if (woke > WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + events.size()) {
    // What changed does not matter (an overflow included): the caller
    // rescans anyway. A watch that cannot be renewed means polling.
    if (!state_->watches[woke - WAIT_OBJECT_0 - 1]->rearm()) {
      state_->watches.clear();
    }
  }
  return Wake::Rescan;
}

}  // namespace vesk
