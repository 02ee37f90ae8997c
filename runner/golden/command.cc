/*
 * Collects the description of a child process through chained setters and then runs it. The
 * setters change one stored ProcessSpec and return the same object, except that inherited
 * variables are kept as names only. spec() turns those names into values, try_run() starts the
 * process from that spec and copies the outcome, and run() turns a failed start into a test
 * failure.
 */
#include "runner/golden/command.h"

#include <utility>

#include "platform/env.h"
#include "platform/path.h"
#include "runner/api/check.h"

namespace runner::golden {

Command::Command(std::string program) {
  spec_.program = std::move(program);
  spec_.inherit_environment = false;
}

// Without this overload a string literal would convert equally well to std::string and to a path,
// and the call would be ambiguous.
Command::Command(const char* program) : Command(std::string(program)) {}

Command::Command(const std::filesystem::path& program)
    : Command(platform::path_to_utf8(program)) {}

Command& Command::arg(std::string argument) {
  spec_.args.push_back(std::move(argument));
  return *this;
}

// Each view is copied into a string, so the arguments need not outlive the call.
Command& Command::args(std::initializer_list<std::string_view> arguments) {
  for (const std::string_view argument : arguments) {
    spec_.args.emplace_back(argument);
  }
  return *this;
}

Command& Command::env(std::string name, std::string value) {
  spec_.env_additions.emplace_back(std::move(name), std::move(value));
  return *this;
}

// Settles the same ambiguity between string and path for a literal value.
Command& Command::env(std::string name, const char* value) {
  return env(std::move(name), std::string(value));
}

Command& Command::env(std::string name, const std::filesystem::path& value) {
  return env(std::move(name), platform::path_to_utf8(value));
}

// Records the name only; the value is read when spec() is called, so a change to the test's
// environment in between is seen.
Command& Command::inherit(std::string name) {
  inherited_.push_back(std::move(name));
  return *this;
}

Command& Command::inherit_all() {
  spec_.inherit_environment = true;
  return *this;
}

Command& Command::stdin_text(std::string bytes) {
  spec_.stdin_bytes = std::move(bytes);
  return *this;
}

Command& Command::working_directory(const std::filesystem::path& directory) {
  spec_.working_directory = platform::path_to_utf8(directory);
  return *this;
}

Command& Command::time_limit(std::chrono::milliseconds limit) {
  spec_.time_limit = limit;
  return *this;
}

platform::ProcessSpec Command::spec() const {
  if (inherited_.empty()) return spec_;
  platform::ProcessSpec spec = spec_;
  // Copied first, so that a value given with env() wins.
  std::vector<std::pair<std::string, std::string>> additions;
  const platform::EnvReader environment = platform::process_env();
  for (const std::string& name : inherited_) {
    // A name that is not set is skipped, so the child sees it as unset and not as empty.
    if (std::optional<std::string> value = environment(name)) {
      additions.emplace_back(name, std::move(*value));
    }
  }
  // With env("PATH", "mine") and inherit("PATH") the list holds the inherited PATH first and
  // "mine" second, and the later entry wins whatever the order of the calls.
  additions.insert(additions.end(), spec.env_additions.begin(),
                   spec.env_additions.end());
  spec.env_additions = std::move(additions);
  return spec;
}

// On failure *result is left untouched, since the process fills a local first.
bool Command::try_run(CommandResult* result, platform::OsError* error) const {
  platform::ProcessResult finished;
  if (!platform::run_process(spec(), &finished, error)) return false;
  result->exit_code = finished.exit_code;
  result->stdout_bytes = std::move(finished.stdout_bytes);
  result->stderr_bytes = std::move(finished.stderr_bytes);
  result->timed_out = finished.timed_out;
  return true;
}

// Only a failed start fails the test. A nonzero exit code or a time-out comes back in the result
// for the caller to check.
CommandResult Command::run(SourcePosition position) const {
  CommandResult result;
  platform::OsError error;
  if (!try_run(&result, &error)) {
    fail("cannot start " + spec_.program + ": " + error.message +
             " (os error " + std::to_string(error.code) + ")",
         position);
  }
  return result;
}

}  // namespace runner::golden
