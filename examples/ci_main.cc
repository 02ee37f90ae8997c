// The entry point of a test executable whose owner opens the gated options
// (JSON and JUnit reports, shuffle, time limits, fail-fast) for every run:
// `example_ci_tests --format junit` works without an unlock.

#include "runner/api/registry.h"
#include "runner/entry/runner_main.h"

int main(int argc, char** argv) {
  return runner::runner_main(argc, argv, runner::registered_tests(),
                             {.open_gated_options = true});
}
