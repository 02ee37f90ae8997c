#include <bit>
#include <string>

#include <windows.h>

#include "platform/thread.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Looked up at run time: older Windows versions have no thread names, and
// naming is cosmetic.
SetThreadDescriptionFn set_thread_description() {
  static const SetThreadDescriptionFn fn = [] {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return SetThreadDescriptionFn{nullptr};
    return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
        ::GetProcAddress(kernel, "SetThreadDescription")));
  }();
  return fn;
}

}  // namespace

void set_current_thread_name(std::string_view name) noexcept {
  try {
    // Windows keeps the whole name; no cut is needed.
    if (const SetThreadDescriptionFn fn = set_thread_description()) {
      (void)fn(::GetCurrentThread(), to_wide(name).c_str());
    }
  } catch (...) {
    // Naming is cosmetic; an allocation failure here is not worth a crash.
  }
}

std::uint64_t current_thread_id() noexcept {
  return ::GetCurrentThreadId();
}

unsigned logical_processor_count() noexcept {
  // Every processor of every group: an affinity mask covers one group of at
  // most 64, and since Windows 11 an unrestricted process runs on all.
  const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask,
                               &system_mask) &&
      process_mask != 0) {
    // Restricted (start /affinity, a job): the processors it may use.
    if (process_mask != system_mask || ::GetActiveProcessorGroupCount() < 2 ||
        all == 0) {
      return static_cast<unsigned>(
          std::popcount(static_cast<unsigned long long>(process_mask)));
    }
  }
  return all > 0 ? static_cast<unsigned>(all) : 1U;
}

}  // namespace platform
