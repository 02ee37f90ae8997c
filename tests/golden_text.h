// The texts the golden suite derives from paths, errors and results: the
// tool path as handed to the tool, quoting for the shell, and
// the diagnostic forms its failure messages carry.
#ifndef TESTS_GOLDEN_TEXT_H_
#define TESTS_GOLDEN_TEXT_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.h"

namespace golden {

// The message of a setup step that had to succeed and did not; the step's
// diagnostic follows after ": ".
inline constexpr std::string_view kUnexpectedError =
    "an operation that was expected to succeed returned an error";

// The path as text (U+FFFD for what cannot be represented) with every
// backslash turned into a forward slash. Nothing else changes.
std::string slash_path_text(const std::filesystem::path& path);

// The path as text for messages, separators unchanged.
std::string path_display_text(const std::filesystem::path& path);

// `text` as one shell word: unchanged when it holds only characters that
// the shell takes literally, else in single quotes with each quote written
// as '\''.
std::string shell_quote(std::string_view text);

// "os error {code} ({category}): {message}".
std::string os_error_diagnostic(const platform::OsError& error);

// What a test body reports for a case that ended with `status`: nothing
// (success) for 0, else the failure text naming the status.
std::optional<std::string> termination_failure(int status);

}  // namespace golden

#endif  // TESTS_GOLDEN_TEXT_H_
