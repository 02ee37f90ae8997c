// The entry of a test executable: parse the command line, then list or run.
#ifndef RUNNER_ENTRY_RUNNER_MAIN_H_
#define RUNNER_ENTRY_RUNNER_MAIN_H_

#include "runner/test_types.h"

namespace runner {

// What the owner of a test executable decides for all its runs.
struct RunnerSettings {
  // The JSON and JUnit reports, shuffle, time limits, fail-fast and the
  // other gated options are accepted as plain options: no unlock variable,
  // no `-Z unstable-options`. Closed, they stay behind that unlock, which
  // keeps an executable's command line to the stable options unless its
  // caller asks for more.
  bool open_gated_options = false;
  // When a test ends the process (abort, a fatal signal, an unhandled
  // exception), standard error gets a line naming the tests that were
  // running; the exit status stays what the crash makes it.
  bool name_tests_on_crash = true;
};

// Returns the process exit status (0 or 101); may end the process itself
// with 101 (usage errors, internal failures).
int runner_main(int argc, char** argv, TestCatalogue catalogue,
                RunnerSettings settings = {});

}  // namespace runner

#endif  // RUNNER_ENTRY_RUNNER_MAIN_H_
