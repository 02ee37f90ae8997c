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
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask,
                               &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(
        std::popcount(static_cast<unsigned long long>(process_mask)));
  }
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1U;
}

}  // namespace platform
