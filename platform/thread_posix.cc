#include <cstddef>
#include <string>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "platform/thread.h"

#include "text/utf8.h"

namespace platform {
namespace {

// Linux keeps 16 bytes for a thread name, the terminating NUL included.
constexpr std::size_t kMaxThreadNameBytes = 15;

}  // namespace

void set_current_thread_name(std::string_view name) noexcept {
  try {
    // Whole characters only: a cut never splits a UTF-8 sequence.
    std::size_t cut = 0;
    while (cut < name.size()) {
      const std::size_t next = cut + textkit::char_length(name, cut);
      if (next > kMaxThreadNameBytes) break;
      cut = next;
    }
    const std::string os_name(name.substr(0, cut));
    (void)::pthread_setname_np(::pthread_self(), os_name.c_str());
  } catch (...) {
    // Naming is cosmetic; an allocation failure here is not worth a crash.
  }
}

std::uint64_t current_thread_id() noexcept {
  return static_cast<std::uint64_t>(::gettid());
}

unsigned logical_processor_count() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1U;
}

}  // namespace platform
