/*
 * Builds the sandbox home in three steps: the directory, .rivedo inside it, then settings.json.
 * create() supplies the system temporary directory and passes on to create_in(), which works on a
 * local SandboxHome and moves it into *home only after the last step. An early return carries the
 * failed step with its OS error.
 */
#include "tests/sandbox_home.h"

#include <utility>

#include "platform/file.h"
#include "platform/temp_dir.h"
#include "tests/golden_text.h"

#include "text/json.h"

namespace golden {

std::string settings_json(std::string_view tool_text) {
  // DEL stays raw in this file, as its bytes always have (see JsonDel).
  const std::string tool =
      textkit::json_escape(tool_text, textkit::JsonDel::Keep);
  // For the tool /bin/x this gives {"env":{"VESK":"/bin/x","LIVE":"/bin/x live"},"hooks":{}}.
  return R"({"env":{"VESK":")" + tool + R"(","LIVE":")" + tool +
         R"( live"},"hooks":{}})";
}

bool SandboxHome::create_directory_in(const std::filesystem::path& parent,
                                      SandboxHome* home,
                                      platform::OsError* error) {
  return runner::golden::Sandbox::create_in(parent, &home->sandbox_, error);
}

std::optional<SandboxFailure> SandboxHome::create_in(
    const std::filesystem::path& parent,
    const std::filesystem::path& default_tool, SandboxHome* home) {
  // The steps write their OS error straight into failure.error; step is set just before returning.
  SandboxFailure failure;
  SandboxHome made;
  if (!create_directory_in(parent, &made, &failure.error)) {
    failure.step = SandboxStep::CreateDirectory;
    return failure;
  }
  // From here on `made` owns the directory, so a failing step removes it.
  const std::filesystem::path rivedo = made.path() / ".rivedo";
  if (!platform::create_directories(rivedo, &failure.error)) {
    failure.step = SandboxStep::CreateRivedo;
    return failure;
  }
  if (!platform::write_file(rivedo / "settings.json",
                            settings_json(slash_path_text(default_tool)),
                            &failure.error)) {
    failure.step = SandboxStep::WriteSettings;
    return failure;
  }
  *home = std::move(made);
  // An empty optional means success.
  return std::nullopt;
}

std::optional<SandboxFailure> SandboxHome::create(
    const std::filesystem::path& default_tool, SandboxHome* home) {
  return create_in(platform::system_temp_dir(), default_tool, home);
}

}  // namespace golden
