// The throw-away home directory a golden case runs the tool in: a fresh
// directory under the system temporary directory holding only
// .rivedo/settings.json, removed with everything in it when released.
#ifndef TESTS_SANDBOX_HOME_H_
#define TESTS_SANDBOX_HOME_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.h"
#include "runner/golden/sandbox.h"

namespace golden {

// The step of creating a sandbox that failed, with the OS error.
enum class SandboxStep {
  CreateDirectory,
  CreateRivedo,
  WriteSettings
};
struct SandboxFailure {
  SandboxStep step = SandboxStep::CreateDirectory;
  platform::OsError error;
};

// The bytes of .rivedo/settings.json for the tool named by `tool_text`
// (already slash text); the text is JSON-escaped, so an ordinary path
// appears unchanged.
std::string settings_json(std::string_view tool_text);

// Owns one sandbox directory (the runner's golden-testing sandbox); moving
// hands the ownership on. An empty (default or moved-from) instance owns
// nothing.
class SandboxHome {
 public:
  SandboxHome() = default;

  // Creates a sandbox under `parent` whose settings name `default_tool`.
  // On failure nothing is left behind and *home is unchanged.
  [[nodiscard]] static std::optional<SandboxFailure> create_in(
      const std::filesystem::path& parent,
      const std::filesystem::path& default_tool, SandboxHome* home);
  // Only the first step: a new, empty directory under `parent`. Returns
  // false with *error when it cannot be made; *home is then unchanged.
  [[nodiscard]] static bool create_directory_in(
      const std::filesystem::path& parent, SandboxHome* home,
      platform::OsError* error);
  // The same under the system temporary directory.
  [[nodiscard]] static std::optional<SandboxFailure> create(
      const std::filesystem::path& default_tool, SandboxHome* home);

  // The directory's absolute path; empty when nothing is owned.
  const std::filesystem::path& path() const { return sandbox_.path(); }

  // Removes the directory tree; errors are ignored. Owns nothing afterwards.
  void release() noexcept { sandbox_.release(); }

 private:
  runner::golden::Sandbox sandbox_ = runner::golden::Sandbox::none();
};

}  // namespace golden

#endif  // TESTS_SANDBOX_HOME_H_
