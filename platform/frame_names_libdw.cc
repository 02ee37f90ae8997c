#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include "platform/frame_names.h"

namespace platform {
namespace {

// Separate debug files are looked up by build ID in the local directories
// only: the standard lookup may ask a debuginfod server over the network
// (DEBUGINFOD_URLS), and a failing test must not wait on a download.
char* g_debuginfo_path = nullptr;  // libdw's default local path
const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_build_id_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = &g_debuginfo_path,
};

// The modules of this process as libdw sees them, read on first use and
// kept: loading a module's symbols and line tables is the expensive part,
// and a run that asks for traces usually prints several. libdw is not
// thread-safe, and tests fail on threads of their own: every call holds
// `mu`.
struct ProcessModules {
  std::mutex mu;
  Dwfl* dwfl = nullptr;  // Guarded by mu; null when libdw failed.

  ProcessModules() {
    dwfl = ::dwfl_begin(&kCallbacks);
    if (dwfl != nullptr && !report()) {
      ::dwfl_end(dwfl);
      dwfl = nullptr;
    }
  }

  // Reads /proc/self/maps again: modules loaded since stay findable, those
  // already read keep their loaded tables.
  bool report() {
    ::dwfl_report_begin(dwfl);
    const int error = ::dwfl_linux_proc_report(dwfl, ::getpid());
    return ::dwfl_report_end(dwfl, nullptr, nullptr) == 0 && error == 0;
  }
};

ProcessModules& process_modules() {
  static ProcessModules* const instance = new ProcessModules();  // never
  // destroyed: a failing thread may still ask during exit
  return *instance;
}

// The compile unit whose code holds `pc`, and the bias to subtract from
// `pc` for its addresses. The address-range index answers at once, but clang
// does not write one by default: then the units are asked one by one.
Dwarf_Die* unit_at(Dwfl_Module* module, Dwarf_Addr pc, Dwarf_Addr* bias) {
  if (Dwarf_Die* unit = ::dwfl_module_addrdie(module, pc, bias)) return unit;
  Dwarf_Die* unit = nullptr;
  while ((unit = ::dwfl_module_nextcu(module, unit, bias)) != nullptr) {
    if (::dwarf_haspc(unit, pc - *bias) > 0) return unit;
  }
  return nullptr;
}

// The line table names files as the compiler was given them, often relative
// to the directory it ran in (the build directory, for Ninja): such a name is
// completed with that directory so that it reads the same from anywhere.
std::string source_path(Dwarf_Die* unit, const char* file) {
  const std::filesystem::path path(file);
  if (path.is_absolute()) return file;
  Dwarf_Attribute attribute;
  const char* directory =
      ::dwarf_attr(unit, DW_AT_comp_dir, &attribute) != nullptr
          ? ::dwarf_formstring(&attribute)
          : nullptr;
  if (directory == nullptr || directory[0] != '/') return file;
  return (std::filesystem::path(directory) / path).lexically_normal().string();
}

FrameInfo frame_info(Dwfl_Module* module, Dwarf_Addr pc) {
  FrameInfo info;
  if (const char* name = ::dwfl_module_addrname(module, pc)) {
    info.function = name;
  }
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = unit_at(module, pc, &bias);
  Dwarf_Line* line =
      unit != nullptr ? ::dwarf_getsrc_die(unit, pc - bias) : nullptr;
  int number = 0;
  const char* file =
      line != nullptr ? ::dwarf_linesrc(line, nullptr, nullptr) : nullptr;
  if (file != nullptr && ::dwarf_lineno(line, &number) == 0 && number > 0) {
    info.file = source_path(unit, file);
    info.line = number;
  }
  return info;
}

// Set while this thread reads debug information: a failure raised inside
// (std::terminate from a throwing allocation) must not wait for the lock its
// own thread holds.
thread_local bool t_reading_debug_info = false;

}  // namespace

std::optional<std::vector<FrameInfo>> frame_infos(void* const* frames,
                                                  int count) {
  if (t_reading_debug_info) return std::nullopt;
  struct Reading {
    Reading() { t_reading_debug_info = true; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    Reading(Reading&&) = delete;
    Reading& operator=(Reading&&) = delete;
    ~Reading() { t_reading_debug_info = false; }
  } reading;
  ProcessModules& modules = process_modules();
  std::lock_guard lock(modules.mu);
  if (modules.dwfl == nullptr) return std::nullopt;
  std::vector<FrameInfo> infos(static_cast<std::size_t>(count));
  bool reported_again = false;
  for (int i = 0; i < count; ++i) {
    // Every frame holds a return address, which points after its call and
    // may already belong to the next line or function: the call is the byte
    // before.
    const Dwarf_Addr pc = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
    Dwfl_Module* module = ::dwfl_addrmodule(modules.dwfl, pc);
    if (module == nullptr && !reported_again) {
      reported_again = true;
      if (modules.report()) module = ::dwfl_addrmodule(modules.dwfl, pc);
    }
    if (module != nullptr) {
      infos[static_cast<std::size_t>(i)] = frame_info(module, pc);
    }
  }
  return infos;
}

}  // namespace platform
