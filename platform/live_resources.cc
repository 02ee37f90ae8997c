#include "platform/live_resources.h"

#include <atomic>
#include <mutex>
#include <set>
#include <system_error>

namespace platform {
namespace {

std::atomic<bool> g_ended{false};

// Never destroyed: threads of abandoned tests may still use the registry
// while the process runs its exit handlers.
std::mutex& dirs_mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::set<std::filesystem::path>& dirs() {
  static auto* live =
      new std::set<std::filesystem::path>;  // Guarded by dirs_mutex().
  return *live;
}

}  // namespace

namespace live {

bool ended() noexcept {
  return g_ended.load();
}

bool track_dir(const std::filesystem::path& path) noexcept {
  try {
    const std::lock_guard<std::mutex> guard(dirs_mutex());
    if (g_ended.load()) return false;
    dirs().insert(path);
    return true;
  } catch (...) {
    // Without memory to record it the directory is simply not taken down.
    return true;
  }
}

void untrack_dir(const std::filesystem::path& path) noexcept {
  try {
    const std::lock_guard<std::mutex> guard(dirs_mutex());
    dirs().erase(path);
  } catch (...) {
  }
}

}  // namespace live

void end_live_resources() noexcept {
  g_ended.store(true);
  // Children first: a tool still running in a directory could recreate
  // files in it while it is being removed.
  live::end_children();
  try {
    const std::lock_guard<std::mutex> guard(dirs_mutex());
    for (const std::filesystem::path& path : dirs()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    dirs().clear();
  } catch (...) {
    // Best effort: the process exits next either way.
  }
}

}  // namespace platform
