// What the golden cases are built from besides their own lines: the tool's
// location, operations that can fail and the checks they end in, and the
// catalogue wrapper. Compiled into the suite executable, whose project root
// it reads.
#ifndef TESTS_GOLDEN_CHECKS_H_
#define TESTS_GOLDEN_CHECKS_H_

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runner/api/check.h"
#include "runner/test_types.h"
#include "tests/golden_positions.h"
#include "tests/golden_text.h"
#include "tests/sandbox_home.h"
#include "tests/tool_command.h"

namespace golden {

// The position `check` reports.
inline runner::SourcePosition at(Check check) {
  const CheckPosition& position = check_position(check);
  return {kSuiteSource, position.line, position.column};
}

// The project root compiled into the suite, and the tool under it.
std::filesystem::path project_root();
std::filesystem::path default_tool();

// The golden file `base` + `suffix` under the project's golden directory.
std::filesystem::path golden_file(std::string_view base,
                                  std::string_view suffix);

// What an operation that can fail yields: a value, or the diagnostic form of
// the error that stopped it. The case decides where that failure points.
template <typename T>
class Attempt {
 public:
  static Attempt success(T value) { return Attempt(std::move(value), {}); }
  static Attempt failure(std::string diagnostic) {
    return Attempt(std::nullopt, std::move(diagnostic));
  }

  // The value; fails the test with "{message}: {diagnostic}" at `position`
  // when the operation failed.
  T expect_ok(std::string_view message, runner::SourcePosition position) && {
    if (!value_.has_value()) runner::expect_ok(error_, message, position);
    return std::move(*value_);
  }

 private:
  Attempt(std::optional<T> value, std::optional<std::string> error)
      : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  std::optional<std::string> error_;
};

// A new sandbox home directory under the system temporary directory.
Attempt<SandboxHome> new_home();
// Creates `home`'s .rivedo directory and returns its path; fails the test
// with the generic message at `position` when it cannot.
std::filesystem::path create_rivedo(const SandboxHome& home,
                                    runner::SourcePosition position);
// Creates or truncates `file` with exactly `bytes`; yields the file's path.
Attempt<std::filesystem::path> replace_file(const std::filesystem::path& file,
                                            std::string_view bytes);

// A golden file's text (valid UTF-8) or bytes; fails the test with "Failed to
// read {path}: {error}" at `position` when it cannot be read.
std::string read_golden_text(const std::filesystem::path& file,
                             runner::SourcePosition position);
std::string read_golden_file(const std::filesystem::path& file,
                             runner::SourcePosition position);
// The exit code in a golden file's text, white space around it ignored;
// fails the test with the generic message and the parse error's kind at
// `position`.
std::int32_t parse_exit_code(std::string_view text,
                             runner::SourcePosition position);

// Runs the tool in `home` with `args` (direct form) or a shell pipeline from
// `line_template` (shell form); the command is dropped when this returns.
Attempt<ToolOutput> run_direct(const SandboxHome& home,
                               std::initializer_list<std::string_view> args);
Attempt<ToolOutput> run_shell(const SandboxHome& home,
                              std::string_view line_template);

// Fails with `message_head` followed by the whole standard error when it
// does not contain `marker`.
void check_stderr_contains(const ToolOutput& output, std::string_view marker,
                           std::string_view message_head,
                           runner::SourcePosition position);

// Runs a case and turns its termination value into the runner's form: a case
// that returns nothing succeeds whenever it returns.
template <auto Case>
runner::TestResult test_body() {
  if constexpr (std::is_void_v<decltype(Case())>) {
    Case();
    return std::nullopt;
  } else {
    return termination_failure(Case());
  }
}

// The catalogue entry of the case at `span`: an integration test whose body
// is `body`.
runner::CatalogueEntry catalogue_entry(const CaseSpan& span,
                                       runner::TestResult (*body)());

}  // namespace golden

#endif  // TESTS_GOLDEN_CHECKS_H_
