# Run after a test executable is linked (golden_runner_discover_tests): lists
# its tests once, so that two tests with one name fail the build with the
# executable's own message instead of every later run. Reads
# GOLDEN_RUNNER_EXECUTABLE and GOLDEN_RUNNER_EMULATOR (a list; empty unless
# cross-building).
execute_process(
  COMMAND ${GOLDEN_RUNNER_EMULATOR} "${GOLDEN_RUNNER_EXECUTABLE}"
          --list --format terse
  TIMEOUT 60
  OUTPUT_QUIET
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(status MATCHES "timeout")
  message(FATAL_ERROR "listing the tests of ${GOLDEN_RUNNER_EXECUTABLE} "
    "did not end within 60 s:\n${errors}")
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${GOLDEN_RUNNER_EXECUTABLE} "
    "failed (${status}):\n${errors}")
endif()
