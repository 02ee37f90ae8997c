/*
 * Creates a unique temporary directory and ties its lifetime to one object. The constructor goes
 * through create_in and turns its error into a test failure; the destructor and move assignment go
 * through release. A non-empty path_ means ownership, so moves and release must leave it empty.
 */
#include "runner/golden/sandbox.h"

#include <iostream>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/live_resources.h"
#include "platform/path.h"
#include "platform/temp_dir.h"
#include "runner/api/check.h"

namespace runner::golden {
namespace {

bool keep_every_sandbox() {
  const std::optional<std::string> value =
      platform::process_env()(kKeepSandboxVariable);
  return value && *value != "0";
}

}  // namespace

Sandbox::Sandbox(SourcePosition position) {
  const std::filesystem::path parent = platform::system_temp_dir();
  platform::OsError error;
  if (!create_in(parent, this, &error)) {
    fail("cannot create a sandbox directory in " +
             platform::path_to_utf8(parent) + ": " + error.message +
             " (os error " + std::to_string(error.code) + ")",
         position);
  }
}

// exchange empties the source explicitly, since a merely moved-from path has an unspecified value
// and its release could act on this directory.
Sandbox::Sandbox(Sandbox&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      keep_(std::exchange(other.keep_, false)) {}

Sandbox& Sandbox::operator=(Sandbox&& other) noexcept {
  if (this != &other) {
    // The directory held so far must go before its path is overwritten.
    release();
    path_ = std::exchange(other.path_, {});
    keep_ = std::exchange(other.keep_, false);
  }
  return *this;
}

bool Sandbox::create_in(const std::filesystem::path& parent, Sandbox* sandbox,
                        platform::OsError* error) {
  std::filesystem::path path;
  if (!platform::create_unique_dir(parent, ".tmp", &path, error)) return false;
  // Filled completely before the assignment, which releases whatever *sandbox owned.
  Sandbox made{Empty{}};
  made.path_ = std::move(path);
  made.keep_ = keep_every_sandbox();
  *sandbox = std::move(made);
  return true;
}

void Sandbox::release() noexcept {
  if (path_.empty()) return;
  if (keep_) {
    // Not removed when a --fail-fast run ends early either.
    platform::live::untrack_dir(path_);
    // An exception leaving this noexcept function would end the process.
    try {
      std::cerr << "note: sandbox kept: " << platform::path_to_utf8(path_)
                << '\n';
    } catch (...) {  // NOLINT(bugprone-empty-catch): a lost note is no failure
    }
  } else {
    platform::remove_tree(path_);
  }
  path_.clear();
}

}  // namespace runner::golden
