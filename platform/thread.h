// Thread facts the runner reports: OS-level names, kernel ids, processor count.
#ifndef PLATFORM_THREAD_H_
#define PLATFORM_THREAD_H_

#include <cstdint>
#include <string_view>

namespace platform {

// Sets the calling thread's OS-level name, cut to the OS limit (15 bytes on
// Linux, never in the middle of a UTF-8 sequence). Errors are ignored.
void set_current_thread_name(std::string_view name) noexcept;

// The kernel's numeric id of the calling thread.
std::uint64_t current_thread_id() noexcept;

// Logical processors available to the process; 1 when unknown.
unsigned logical_processor_count() noexcept;

}  // namespace platform

#endif  // PLATFORM_THREAD_H_
