# Run by ctest for golden_runner_discover_tests(): lists the executable's
# tests and adds one ctest test per entry. Reads GOLDEN_RUNNER_EXECUTABLE,
# GOLDEN_RUNNER_EMULATOR (empty unless cross-building), GOLDEN_RUNNER_TARGET,
# GOLDEN_RUNNER_TEST_PREFIX, GOLDEN_RUNNER_WORKING_DIRECTORY and
# GOLDEN_RUNNER_PROPERTIES.

if(NOT EXISTS "${GOLDEN_RUNNER_EXECUTABLE}")
  # A test that fails, saying the executable is missing, instead of none.
  add_test("${GOLDEN_RUNNER_TEST_PREFIX}${GOLDEN_RUNNER_TARGET}_NOT_BUILT"
           "${GOLDEN_RUNNER_EXECUTABLE}")
  return()
endif()

# The names of the entries a terse listing with `args` prints.
function(_golden_runner_listed out)
  execute_process(
    COMMAND ${GOLDEN_RUNNER_EMULATOR} "${GOLDEN_RUNNER_EXECUTABLE}"
            --list --format terse ${ARGN}
    WORKING_DIRECTORY "${GOLDEN_RUNNER_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR
      "listing the tests of ${GOLDEN_RUNNER_EXECUTABLE} failed (${status}):\n"
      "${errors}")
  endif()
  # One "{name}: {kind}" line per entry; a semicolon would split the list.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+): (test|benchmark)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

_golden_runner_listed(all_tests)
_golden_runner_listed(ignored_tests --ignored)

foreach(name IN LISTS all_tests)
  set(test "${GOLDEN_RUNNER_TEST_PREFIX}${name}")
  add_test("${test}" ${GOLDEN_RUNNER_EMULATOR} "${GOLDEN_RUNNER_EXECUTABLE}"
           --exact "${name}")
  # A test that skips itself at run time ends as the one ignored test of a
  # passing run (tests marked ignored are disabled and never run here). No
  # semicolon: it would split the expression into a list.
  set_tests_properties("${test}" PROPERTIES
    WORKING_DIRECTORY "${GOLDEN_RUNNER_WORKING_DIRECTORY}"
    SKIP_REGULAR_EXPRESSION "test result: ok\\. 0 passed. 0 failed. 1 ignored. "
    ${GOLDEN_RUNNER_PROPERTIES})
  # No IN_LIST: ctest reads this file under the oldest policies.
  list(FIND ignored_tests "${name}" ignored_at)
  if(NOT ignored_at EQUAL -1)
    set_tests_properties("${test}" PROPERTIES DISABLED TRUE)
  endif()
endforeach()
