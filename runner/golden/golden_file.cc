/*
 * Compares a test's actual output with a stored file and, in update mode, rewrites that file
 * instead of failing. Placeholders run their rules in order over the text to make it stable before
 * the comparison. check_golden reads the update variable and hands over to compare_golden, which
 * reads the file, returns when the contents are equal, and otherwise either writes the file or
 * reports the difference. Names of written files go into one process-wide list guarded by a mutex,
 * and the first name registers an exit handler that prints the list.
 */
#include "runner/golden/golden_file.h"

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <regex>
#include <system_error>
#include <utility>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "runner/api/check.h"
#include "runner/api/checks.h"
#include "runner/golden/sandbox.h"
#include "runner/variables.h"

#include "text/diff.h"
#include "text/replace.h"

namespace runner::golden {

// The test programs that run executables take out every variable the runner
// reads: these two must be on that list.
static_assert(kUpdateVariable == kGoldenUpdateVariable);
static_assert(kKeepSandboxVariable == runner::kKeepSandboxVariable);

// The header can hold this incomplete type because a shared_ptr fixes its deleter when make_shared
// runs here, so copying or destroying Placeholders elsewhere needs no definition.
struct Placeholders::Pattern {
  std::regex expression;
};

Placeholders& Placeholders::literal(std::string text, std::string placeholder) {
  // An empty text adds no rule, which also makes path() with an empty path do nothing. The null
  // pattern is what tells apply to treat the rule as a literal.
  if (!text.empty()) {
    rules_.push_back({std::move(text), nullptr, std::move(placeholder)});
  }
  return *this;
}

Placeholders& Placeholders::path(const std::filesystem::path& path,
                                 std::string placeholder) {
  const std::string native = platform::path_to_utf8(path);
  std::string slashed = platform::path_to_utf8(path.generic_u8string());
  // Where / is the native separator both forms are equal and one rule is enough; with backslashes,
  // top\sub and top/sub each need their own. This call copies the placeholder because the next may
  // still use it.
  literal(native, placeholder);
  if (slashed != native) literal(std::move(slashed), std::move(placeholder));
  return *this;
}

Placeholders& Placeholders::pattern(std::string_view expression,
                                    std::string placeholder,
                                    SourcePosition position) {
  try {
    // The expression is compiled once and then shared by copies of the Placeholders. If the
    // constructor throws, push_back is not reached and the rules stay as they were.
    auto compiled = std::make_shared<Pattern>(
        Pattern{std::regex(expression.begin(), expression.end())});
    rules_.push_back({{}, std::move(compiled), std::move(placeholder)});
  } catch (const std::regex_error& error) {
    fail("invalid placeholder pattern " + text_debug(expression) + ": " +
             error.what(),
         position);
  }
  return *this;
}

Placeholders& Placeholders::timestamps() {
  return pattern(
      R"(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:?\d{2})?)",
      "[TIMESTAMP]");
}

Placeholders& Placeholders::durations() {
  return pattern(R"(\b\d+(\.\d+)? ?(ns|us|µs|ms|s)\b)", "[DURATION]");
}

std::string Placeholders::apply(std::string_view text) const {
  std::string result(text);
  for (const Rule& rule : rules_) {
    // regex_replace interprets $1, $& and the like in the placeholder, so a plain dollar sign in a
    // pattern's placeholder has to be written $$.
    result = rule.pattern
                 ? std::regex_replace(result, rule.pattern->expression,
                                      rule.placeholder)
                 : textkit::replace_all(result, rule.literal, rule.placeholder);
  }
  return result;
}

namespace {

// The files written in update mode; never destroyed, as threads of
// abandoned tests may still write while the process exits.
struct Written {
  std::mutex mutex;
  std::vector<std::string> names;  // Guarded by mutex.
};
Written& written() {
  static auto* files = new Written;
  return *files;
}

void list_written_files() {
  // Takes a copy through the locking accessor, so the mutex is not held while printing.
  const std::vector<std::string> names = written_golden_files();
  std::string text =
      "golden files written (" + std::to_string(names.size()) + "):\n";
  for (const std::string& name : names)
    text += "  " + name + "\n";
  std::cerr << text << std::flush;
}

void record_written(std::string name) {
  Written& files = written();
  const std::lock_guard<std::mutex> guard(files.mutex);
  // Names are never removed, so the list is empty only before the first write: the handler is
  // registered once, and a process that writes nothing prints no list.
  if (files.names.empty()) std::atexit(list_written_files);
  files.names.push_back(std::move(name));
}

bool update_mode() {
  const std::optional<std::string> value =
      platform::process_env()(kUpdateVariable);
  // Unset or exactly 0 means off; a value such as "false" still turns update mode on.
  return value && *value != "0";
}

std::string os_error_text(const platform::OsError& error) {
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

// Writes through a temporary file beside the target and a rename, so a
// reader never sees half a file.
bool write_atomically(const std::filesystem::path& file, std::string_view bytes,
                      std::string* reason) {
  // A bare file name has no parent folder, so there is nothing to create for it.
  platform::OsError error;
  if (file.has_parent_path() &&
      !platform::create_directories(file.parent_path(), &error)) {
    *reason = os_error_text(error);
    return false;
  }
  static std::mutex random_mutex;
  // One generator serves all threads, and it is not thread-safe by itself, hence the mutex around
  // each draw.
  static std::mt19937_64 random{std::random_device{}()};
  std::filesystem::path temporary = file;
  {
    const std::lock_guard<std::mutex> guard(random_mutex);
    // += appends without a separator, so out.txt becomes something like out.txt.tmp123456789 in
    // the same folder. Staying in that folder keeps the rename within one file system.
    temporary += ".tmp" + std::to_string(random() % 1'000'000'000);
  }
  if (!platform::write_file(temporary, bytes, &error)) {
    *reason = os_error_text(error);
    return false;
  }
  std::error_code code;
  // The rename replaces an existing golden file in one step.
  std::filesystem::rename(temporary, file, code);
  if (code) {
    std::filesystem::remove(temporary, code);
    *reason = code.message();
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> written_golden_files() {
  Written& files = written();
  const std::lock_guard<std::mutex> guard(files.mutex);
  return files.names;
}

namespace detail {

void check_golden(std::string_view actual, const std::filesystem::path& file,
                  std::string_view project_root, GoldenKind kind,
                  OnFailure mode, SourcePosition position) {
  compare_golden(actual, file, project_root, kind, update_mode(), mode,
                 position);
}

void compare_golden(std::string_view actual, const std::filesystem::path& file,
                    std::string_view project_root, GoldenKind kind, bool update,
                    OnFailure mode, SourcePosition position) {
  const std::filesystem::path root = platform::path_from_utf8(project_root);
  // With root /p, golden/out.txt becomes /p/golden/out.txt and is shown as golden/out.txt again.
  // An absolute /q/out.txt gives ../q/out.txt relative to the root, and the leading .. makes
  // reports use the full path.
  const std::filesystem::path full =
      file.is_relative() && !root.empty() ? root / file : file;
  std::filesystem::path shown = full.lexically_relative(root);
  if (root.empty() || shown.empty() || *shown.begin() == "..") shown = full;
  // With forward slashes on every system, as the source tree names it.
  const std::string name = platform::path_to_utf8(
      std::filesystem::path(shown.lexically_normal().generic_u8string()));

  std::string expected;
  platform::OsError read_error;
  const bool found = platform::read_file(full, &expected, &read_error);
  // Comes before the update branch so that an equal file is neither rewritten nor listed. Testing
  // found keeps a missing file from passing as equal to empty output.
  if (found && expected == actual) return;

  if (update) {
    std::string reason;
    if (!write_atomically(full, actual, &reason)) {
      check_failed("golden file " + name + " cannot be written: " + reason,
                   mode, position);
      // In KeepGoing mode check_failed returns, and without this return the file would be noted as
      // written.
      return;
    }
    std::cerr << "note: golden file written: " << name << '\n';
    record_written(name);
    return;
  }
  if (!found) {
    check_failed("golden file " + name +
                     " cannot be read: " + os_error_text(read_error) +
                     "\nnote: run with " + std::string(kUpdateVariable) +
                     "=1 to create it from the actual output",
                 mode, position);
    return;
  }
  std::string message = "golden file " + name;
  if (kind == GoldenKind::Text) {
    message += " differs from the actual output\n" +
               textkit::unified_line_diff(expected, actual, name, "actual");
  } else {
    message += " differs from the actual bytes\n" +
               textkit::first_byte_difference(expected, actual);
  }
  message += "note: run with " + std::string(kUpdateVariable) +
             "=1 to write the actual output to the golden file";
  check_failed(std::move(message), mode, position);
}

}  // namespace detail
}  // namespace runner::golden
