#include <cstdio>
#include <mutex>
#include <string>

#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include "platform/stack_trace.h"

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
    const HMODULE module = ::LoadLibraryW(L"dbghelp.dll");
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
  return std::string(symbol->Name, symbol->NameLen) + offset;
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
    std::string symbol = symbol_of(help, frames[i]);
    if (symbol.empty()) {
      char address[32];
      std::snprintf(address, sizeof address, "%p", frames[i]);
      symbol = address;
    }
    text += symbol + '\n';
  }
  return text;
}

}  // namespace platform
