// The one conversion between paths and the UTF-8 text the runner and the
// suite work with (paths are wide strings on Windows, bytes on Linux).
#ifndef PLATFORM_PATH_H_
#define PLATFORM_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The path as UTF-8 text, with the native separators. On Linux the bytes
// unchanged; on Windows a name that is not valid UTF-16 keeps its lone
// surrogates in a form that utf8_lossy shows as U+FFFD and path_from_utf8
// turns back into the same path.
std::string path_to_utf8(const std::filesystem::path& path);

// The path named by UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

// What separates the directories of a list in one variable (PATH,
// TERMINFO_DIRS): on Windows a colon follows every drive letter.
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

}  // namespace platform

#endif  // PLATFORM_PATH_H_
