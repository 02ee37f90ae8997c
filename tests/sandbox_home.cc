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
  return R"({"env":{"VESK":")" + tool + R"(","LIVE":")" + tool +
         R"( live"},"hooks":{}})";
}

SandboxHome::SandboxHome(SandboxHome&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

SandboxHome& SandboxHome::operator=(SandboxHome&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

bool SandboxHome::create_directory_in(const std::filesystem::path& parent,
                                      SandboxHome* home,
                                      platform::OsError* error) {
  std::filesystem::path path;
  if (!platform::create_unique_dir(parent, ".tmp", &path, error)) return false;
  *home = SandboxHome();
  home->path_ = std::move(path);
  return true;
}

std::optional<SandboxFailure> SandboxHome::create_in(
    const std::filesystem::path& parent,
    const std::filesystem::path& default_tool, SandboxHome* home) {
  SandboxFailure failure;
  SandboxHome made;
  if (!create_directory_in(parent, &made, &failure.error)) {
    failure.step = SandboxStep::CreateDirectory;
    return failure;
  }
  // From here on `made` owns the directory, so a failing step removes it.
  const std::filesystem::path rivedo = made.path_ / ".rivedo";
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
  return std::nullopt;
}

std::optional<SandboxFailure> SandboxHome::create(
    const std::filesystem::path& default_tool, SandboxHome* home) {
  return create_in(platform::system_temp_dir(), default_tool, home);
}

void SandboxHome::release() noexcept {
  if (path_.empty()) return;
  platform::remove_tree(path_);
  path_.clear();
}

}  // namespace golden
