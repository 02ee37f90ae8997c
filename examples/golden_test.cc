// Golden tests of the tally tool: each runs it in a throw-away sandbox with
// an exact environment and compares its status and both output streams with
// files under golden/. After a deliberate change of the tool's output:
//   GOLDEN_UPDATE=1 ./tally_golden_tests   writes the new output to golden/
//   git diff examples/golden               shows what changed, for review

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>

#include "runner/api/test.h"
#include "runner/golden/command.h"
#include "runner/golden/golden_file.h"
#include "runner/golden/sandbox.h"

using namespace runner::checks;
using namespace runner::golden;

namespace {

// The tool in `home`, with nothing of the developer's environment.
Command tally(const Sandbox& home) {
  return Command(TALLY_TOOL)
      .env("HOME", home.path())
      .working_directory(home.path())
      .time_limit(std::chrono::seconds(30));
}

void write(const Sandbox& home, const char* name, std::string_view text) {
  std::ofstream file(home / name, std::ios::binary);
  file << text;
  check(static_cast<bool>(file), "file");
}

GOLDEN_TEST(tally_counts_standard_input) {
  const Sandbox home;
  const CommandResult result =
      tally(home).stdin_text("the quick brown\nfox\n").run();
  check_eq(result.exit_code, 0);
  check_golden_text(result.stdout_bytes, "golden/stdin.stdout");
  check_golden_text(result.stderr_bytes, "golden/empty.txt");
}

GOLDEN_TEST(tally_counts_files_and_reports_the_missing_one) {
  const Sandbox home;
  write(home, "a.txt", "one two three\n");
  write(home, "b.txt", "four\n");
  const CommandResult result =
      tally(home).args({"a.txt", "missing.txt", "b.txt"}).run();
  check_eq(result.exit_code, 1);
  // Both streams compared, whichever differs: one run shows each change.
  verify_golden_text(result.stdout_bytes, "golden/files.stdout");
  verify_golden_text(result.stderr_bytes, "golden/files.stderr");
}

GOLDEN_TEST(tally_names_files_by_path) {
  // The sandbox's path changes from run to run: a placeholder keeps the
  // golden file stable.
  const Sandbox home;
  write(home, "a.txt", "x y\n");
  const CommandResult result = tally(home).arg((home / "a.txt").string()).run();
  check_eq(result.exit_code, 0);
  check_golden_text(result.stdout_bytes, "golden/path.stdout",
                    Placeholders().path(home.path(), "[HOME]"));
}

GOLDEN_TEST(tally_refuses_an_unknown_option) {
  const Sandbox home;
  const CommandResult result = tally(home).arg("--fast").run();
  check_eq(result.exit_code, 2);
  check_golden_text(result.stdout_bytes, "golden/empty.txt");
  check_golden_text(result.stderr_bytes, "golden/unknown_option.stderr");
}

GOLDEN_TEST(tally_prints_its_version) {
  const Sandbox home;
  check_golden_bytes(tally(home).arg("--version").run().stdout_bytes,
                     "golden/version.stdout");
}

}  // namespace
