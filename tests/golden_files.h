// The golden files: where they are, and how an expected exit code and an
// expected standard output are read from them.
#ifndef TESTS_GOLDEN_FILES_H_
#define TESTS_GOLDEN_FILES_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace golden {

// <project_root>/tests/golden/vesk, built afresh on every call.
std::filesystem::path golden_dir(const std::filesystem::path& project_root);

// Why a text is no signed 32-bit decimal number.
enum class IntParseError {
  Empty,
  InvalidDigit,
  PosOverflow,
  NegOverflow
};

// "empty text", "invalid digit", "number too large", "number too small".
std::string_view parse_error_words(IntParseError error);

// An optional "+" or "-" and one or more ASCII digits, nothing else; the
// first offending character decides the error.
std::optional<IntParseError> parse_i32(std::string_view text,
                                       std::int32_t* value);

// The trimmed text as an exit code; "parse error: {kind}" when it is none.
std::optional<std::string> exit_code_parse_error(std::string_view text,
                                                 std::int32_t* value);

// The outcome of reading an exit-code file: a value, or one of two failures.
struct GoldenExitCode {
  std::int32_t value = 0;
  // "Failed to read {path}: {error}" when the file could not be read as
  // UTF-8 text.
  std::optional<std::string> read_error;
  // "parse error: {kind}" when the trimmed text is no exit code.
  std::optional<std::string> parse_error;
};
GoldenExitCode read_exit_code_file(const std::filesystem::path& file);

// Reads the file as UTF-8 text. Returns false with "Failed to read {path}:
// {error}" in *message when it cannot be read or is not valid UTF-8.
[[nodiscard]] bool read_golden_utf8(const std::filesystem::path& file,
                                    std::string* text, std::string* message);

// Reads the file's bytes unchanged. Returns false with "Failed to read
// {path}: {error}" in *message when it cannot be read.
[[nodiscard]] bool read_golden_bytes(const std::filesystem::path& file,
                                     std::string* bytes, std::string* message);

}  // namespace golden

#endif  // TESTS_GOLDEN_FILES_H_
