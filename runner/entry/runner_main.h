// The entry of a test executable: parse the command line, then list or run.
#ifndef RUNNER_ENTRY_RUNNER_MAIN_H_
#define RUNNER_ENTRY_RUNNER_MAIN_H_

#include "runner/test_types.h"

namespace runner {

// Returns the process exit status (0 or 101); may end the process itself
// with 101 (usage errors, internal failures).
int runner_main(int argc, char** argv, TestCatalogue catalogue);

}  // namespace runner

#endif  // RUNNER_ENTRY_RUNNER_MAIN_H_
