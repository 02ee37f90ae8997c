// Golden files: comparing a test's actual output with a file kept in the
// source tree, with a readable difference when they disagree and one variable
// that accepts the actual output instead.
//
//   using namespace runner::golden;
//   GOLDEN_TEST(greets_by_name) {
//     const Sandbox home;
//     const CommandResult result =
//         Command(GREET_TOOL).arg("Ada").env("HOME", home.path()).run();
//     const Placeholders stable = Placeholders().path(home.path(), "[HOME]");
//     check_golden_text(result.stdout_bytes, "tests/golden/greet.stdout",
//                       stable);
//   }
//
// A relative file name is taken from the project root (the top-level CMake
// source directory, the same root test positions are named from), and every
// report names the file that way.
//
// check_golden_text and check_golden_bytes end the test at a mismatch;
// verify_golden_text and verify_golden_bytes report it and let the test go
// on (comparing its standard error after its standard output, say), so one
// run shows every file that differs.
//
// A mismatch of text fails the test with a unified diff of the golden file
// ("---") and the actual output ("+++") in which invisible characters are
// made visible (`\r`, `\t`, `\x1b`, `\u{200B}`, a missing final line feed as
// "\ No newline at end of file"); a mismatch of bytes with the first
// differing offset and the bytes around it. A missing golden file says how
// to create it.
//
// Update mode: with GOLDEN_UPDATE set to a value other than 0, a check whose
// file is missing or differs writes the actual output to the file instead of
// failing (through a temporary file and a rename, so the file is never half
// written; missing folders are made) and passes; a file that already holds
// the actual output is left alone. Each written file is noted in the test's
// output, and when the executable ends, standard error lists them all:
//   golden files written (2):
//     tests/golden/greet.stdout
//     tests/golden/greet.stderr
// Review the change (git diff) before committing it.
#ifndef RUNNER_GOLDEN_GOLDEN_FILE_H_
#define RUNNER_GOLDEN_GOLDEN_FILE_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runner/api/checks.h"
#include "runner/api/test.h"
#include "runner/failure_report.h"

namespace runner::golden {

// The variable that turns on update mode.
inline constexpr std::string_view kUpdateVariable = "GOLDEN_UPDATE";

// Substitutions applied to the actual text before it is compared (and before
// it is written in update mode), so that golden files hold stable text in
// place of what changes from run to run. Rules apply in the order they were
// declared, each to the result of the ones before.
class Placeholders {
 public:
  // Each occurrence of `text` (not empty) becomes `placeholder`.
  Placeholders& literal(std::string text, std::string placeholder);
  // A path, in its native form and with forward slashes: a sandbox, a
  // build directory, the program under test.
  Placeholders& path(const std::filesystem::path& path,
                     std::string placeholder);
  // Each match of an ECMAScript regular expression; `placeholder` may name
  // groups as $1. An invalid expression fails the calling test.
  Placeholders& pattern(std::string_view expression, std::string placeholder,
                        SourcePosition position = SourcePosition::current());
  // ISO 8601 date-times ("2026-12-18T00:08:46Z", "2026-12-18 00:08:46.123",
  // with or without an offset) as "[TIMESTAMP]".
  Placeholders& timestamps();
  // Durations such as "0.25s", "12ms", "3 µs" as "[DURATION]".
  Placeholders& durations();

  std::string apply(std::string_view text) const;

 private:
  // A compiled regular expression; kept out of this header, which every
  // golden test includes.
  struct Pattern;
  struct Rule {
    std::string literal;                     // empty for a pattern
    std::shared_ptr<const Pattern> pattern;  // null for a literal
    std::string placeholder;
  };
  std::vector<Rule> rules_;
};

namespace detail {

enum class GoldenKind {
  Text,
  Bytes
};
// The checks below: `update` read from GOLDEN_UPDATE.
void check_golden(std::string_view actual, const std::filesystem::path& file,
                  std::string_view project_root, GoldenKind kind,
                  OnFailure mode, SourcePosition position);
// The same with update mode given (for tests).
void compare_golden(std::string_view actual, const std::filesystem::path& file,
                    std::string_view project_root, GoldenKind kind, bool update,
                    OnFailure mode, SourcePosition position);

}  // namespace detail

// Compares text with the golden file after applying `placeholders`; a
// difference ends the test.
inline void check_golden_text(
    std::string_view actual, const std::filesystem::path& file,
    const Placeholders& placeholders = {},
    SourcePosition position = SourcePosition::current()) {
  detail::check_golden(placeholders.apply(actual), file,
                       GOLDEN_RUNNER_SOURCE_ROOT, detail::GoldenKind::Text,
                       OnFailure::EndTest, position);
}

// Compares bytes with the golden file, exactly; a difference ends the test.
inline void check_golden_bytes(
    std::string_view actual, const std::filesystem::path& file,
    SourcePosition position = SourcePosition::current()) {
  detail::check_golden(actual, file, GOLDEN_RUNNER_SOURCE_ROOT,
                       detail::GoldenKind::Bytes, OnFailure::EndTest, position);
}

// The non-fatal forms, as verify_eq is to check_eq: a difference is reported
// and recorded, the test goes on (to compare its other outputs, say) and
// fails at its end.
inline void verify_golden_text(
    std::string_view actual, const std::filesystem::path& file,
    const Placeholders& placeholders = {},
    SourcePosition position = SourcePosition::current()) {
  detail::check_golden(placeholders.apply(actual), file,
                       GOLDEN_RUNNER_SOURCE_ROOT, detail::GoldenKind::Text,
                       OnFailure::KeepGoing, position);
}

inline void verify_golden_bytes(
    std::string_view actual, const std::filesystem::path& file,
    SourcePosition position = SourcePosition::current()) {
  detail::check_golden(actual, file, GOLDEN_RUNNER_SOURCE_ROOT,
                       detail::GoldenKind::Bytes, OnFailure::KeepGoing,
                       position);
}

// The golden files this process has written in update mode, as reports name
// them, in the order they were written.
std::vector<std::string> written_golden_files();

}  // namespace runner::golden

#endif  // RUNNER_GOLDEN_GOLDEN_FILE_H_
