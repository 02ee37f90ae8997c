/*
 * Tells the program search, by comparing folded spellings without touching the disk, whether it is
 * looking for bash and which PATH folders to skip then.
 */
#include "platform/shell_search.h"

#include <string>

namespace platform {
namespace {

// `path` in one spelling: ASCII lower case, '\' as separator, no trailing
// separator.
std::wstring folded(std::wstring_view path) {
  std::wstring out;
  for (wchar_t c : path) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    out.push_back(c);
  }
  while (!out.empty() && out.back() == L'\\')
    out.pop_back();
  return out;
}

}  // namespace

// The whole string must match: BASH.EXE counts, C:\tools\bash does not.
bool is_shell_name(std::wstring_view program) {
  const std::wstring name = folded(program);
  return name == L"bash" || name == L"bash.exe";
}

bool passed_over_for_shell(std::wstring_view dir,
                           std::wstring_view system_dir) {
  const std::wstring entry = folded(dir);
  constexpr std::wstring_view kAliases = L"\\microsoft\\windowsapps";
  // An empty system_dir would otherwise equal a dir such as "\", which also folds to nothing. The
  // size test keeps the subtraction from wrapping, which would make compare throw.
  return (!system_dir.empty() && entry == folded(system_dir)) ||
         (entry.size() >= kAliases.size() &&
          entry.compare(entry.size() - kAliases.size(), kAliases.size(),
                        kAliases) == 0);
}

}  // namespace platform
