// The child processes and scratch directories that work still in progress
// holds, so that a run ending early can take them down instead of leaving them.
#ifndef PLATFORM_LIVE_RESOURCES_H_
#define PLATFORM_LIVE_RESOURCES_H_

#include <filesystem>

namespace platform {

// Kills and reaps every child that run_process is still waiting for, then
// removes every directory that create_unique_dir made and remove_tree has not
// removed. Afterwards both refuse to start anything new (ECANCELED): the
// process is about to exit and must leave nothing behind. Thread-safe.
void end_live_resources() noexcept;

namespace live {

// Whether end_live_resources has run.
bool ended() noexcept;
// Records a directory that create_unique_dir made; false (and nothing
// recorded) once end_live_resources has run.
bool track_dir(const std::filesystem::path& path) noexcept;
void untrack_dir(const std::filesystem::path& path) noexcept;
// Per OS, next to run_process: kills and reaps the children it waits for.
void end_children() noexcept;

}  // namespace live
}  // namespace platform

#endif  // PLATFORM_LIVE_RESOURCES_H_
