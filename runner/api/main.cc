// The ready entry point of a test executable: every test registered with
// GOLDEN_TEST, handed to the runner.

#include "runner/api/registry.h"
#include "runner/entry/runner_main.h"

int main(int argc, char** argv) {
  return runner::runner_main(argc, argv, runner::registered_tests());
}
