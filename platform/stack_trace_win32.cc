#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include "platform/demangle.h"
#include "platform/stack_trace.h"
#include "platform/windows_text.h"

namespace platform {
namespace {

using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);

// DbgHelp, loaded on first use: it is not on every system, and without it the
// trace still shows addresses. Its functions are not thread-safe, so every
// call holds `mu`.
struct DbgHelp {
  std::mutex mu;
  SymFromAddrFn sym_from_addr = nullptr;  // Guarded by mu.

  DbgHelp() {
    // From the system folder only: a dbghelp.dll beside the program or in
    // the current folder must not be loaded in its place.
    const HMODULE module =
        ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return;
    const auto initialize = reinterpret_cast<SymInitializeFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "SymInitialize")));
    const auto set_options = reinterpret_cast<SymSetOptionsFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "SymSetOptions")));
    const auto from_addr = reinterpret_cast<SymFromAddrFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "SymFromAddr")));
    if (initialize == nullptr || from_addr == nullptr) return;
    if (set_options != nullptr) {
      set_options(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
    }
    if (initialize(::GetCurrentProcess(), nullptr, TRUE)) {
      sym_from_addr = from_addr;
    }
  }
};

DbgHelp& dbghelp() {
  static DbgHelp* const instance = new DbgHelp();  // never destroyed: a
                                                   // failing thread may still
                                                   // ask during exit
  return *instance;
}

std::string symbol_of(DbgHelp& help, void* frame) {
  std::lock_guard lock(help.mu);
  if (help.sym_from_addr == nullptr) return {};
  alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen = MAX_SYM_NAME;
  DWORD64 displacement = 0;
  if (!help.sym_from_addr(::GetCurrentProcess(),
                          reinterpret_cast<DWORD64>(frame), &displacement,
                          symbol)) {
    return {};
  }
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(displacement));
  // A MinGW build's names are mangled the Itanium way, which DbgHelp's own
  // undecoration does not read.
  const std::string name(symbol->Name, symbol->NameLen);
  return demangled_name(name.c_str()) + offset;
}

// "{module file name}+0x{offset from the module's base}": with the module's
// image base added, the address that `addr2line -e {module}` resolves,
// whatever base the system loaded it at. Empty when no module holds it.
std::string module_offset_of(void* frame) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(frame), &module)) {
    return {};
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetModuleFileNameW(module, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (size == 0) return {};
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring file =
      slash == std::wstring::npos ? path : path.substr(slash + 1);
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(
                    reinterpret_cast<std::uintptr_t>(frame) -
                    reinterpret_cast<std::uintptr_t>(module)));
  return from_wide(file) + offset;
}

}  // namespace

std::string current_stack_trace() {
  constexpr int kMaxFrames = 62;  // the limit of RtlCaptureStackBackTrace
  void* frames[kMaxFrames];
  const USHORT count =
      ::RtlCaptureStackBackTrace(0, kMaxFrames, frames, nullptr);
  DbgHelp& help = dbghelp();
  std::string text = "stack backtrace:\n";
  for (USHORT i = 0; i < count; ++i) {
    text += "  " + std::to_string(i) + ": ";
    const std::string symbol = symbol_of(help, frames[i]);
    const std::string where = module_offset_of(frames[i]);
    if (where.empty()) {
      char address[32];
      std::snprintf(address, sizeof address, "%p", frames[i]);
      text += symbol.empty() ? address : symbol + " (" + address + ")";
    } else {
      text += symbol.empty() ? where : symbol + " (" + where + ")";
    }
    text += '\n';
  }
  return text;
}

}  // namespace platform
