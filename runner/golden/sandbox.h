// A throw-away directory for one test: made fresh under the system temporary
// directory, removed with everything in it when the test is done with it,
// whether the test passed or failed.
//
//   GOLDEN_TEST(writes_its_config) {
//     const runner::golden::Sandbox home;
//     ... run the program with HOME=home.path() ...
//   }   // the directory is gone here, also after a failed check
//
// To look at a sandbox after the run, call keep() in the test, or set
// GOLDEN_KEEP_SANDBOX to a value other than 0 for every sandbox of the run:
// a kept sandbox stays, and its path is printed to the test's output
// ("note: sandbox kept: {path}"), which is shown when the test fails or with
// --show-output.
#ifndef RUNNER_GOLDEN_SANDBOX_H_
#define RUNNER_GOLDEN_SANDBOX_H_

#include <filesystem>
#include <string_view>

#include "platform/os_error.h"
#include "runner/failure_report.h"

namespace runner::golden {

// The variable that keeps every sandbox of a run.
inline constexpr std::string_view kKeepSandboxVariable = "GOLDEN_KEEP_SANDBOX";

class Sandbox {
 public:
  // A new, empty directory ".tmp" + 6 characters under the system temporary
  // directory. When it cannot be made, the test fails with the reason.
  explicit Sandbox(SourcePosition position = SourcePosition::current());
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  Sandbox(Sandbox&& other) noexcept;
  Sandbox& operator=(Sandbox&& other) noexcept;
  ~Sandbox() { release(); }

  // A sandbox that owns no directory yet, for create_in or a move to fill.
  static Sandbox none() noexcept { return Sandbox(Empty{}); }

  // A new directory under `parent`, without failing the test: returns false
  // with *error when the directory cannot be made (*sandbox is then unchanged).
  [[nodiscard]] static bool create_in(const std::filesystem::path& parent,
                                      Sandbox* sandbox,
                                      platform::OsError* error);

  // The directory's absolute path; empty for a moved-from sandbox.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return path_ / name;
  }

  // Leaves the directory in place when the sandbox is released.
  void keep() { keep_ = true; }

  // Removes the directory tree now (or reports it kept); errors are
  // ignored. Owns nothing afterwards.
  void release() noexcept;

 private:
  struct Empty {};
  explicit Sandbox(Empty) {}

  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace runner::golden

#endif  // RUNNER_GOLDEN_SANDBOX_H_
