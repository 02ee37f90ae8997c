# Run by ctest for golden_runner_discover_tests(): lists the executable's
# tests and adds one ctest test per entry. Reads GOLDEN_RUNNER_EXECUTABLE,
# GOLDEN_RUNNER_EMULATOR (empty unless cross-building), GOLDEN_RUNNER_TARGET,
# GOLDEN_RUNNER_TEST_PREFIX, GOLDEN_RUNNER_WORKING_DIRECTORY,
# GOLDEN_RUNNER_PROPERTIES, GOLDEN_RUNNER_DISCOVERY_TIMEOUT (seconds a listing
# may take), GOLDEN_RUNNER_CMAKE (the cmake program) and
# GOLDEN_RUNNER_ERROR_FILE (where a failed listing's error is kept).

# Run as a script (`cmake -P`), this file is the test that reports a
# failed listing.
if(CMAKE_SCRIPT_MODE_FILE AND GOLDEN_RUNNER_ERROR_FILE
   AND NOT GOLDEN_RUNNER_EXECUTABLE)
  file(READ "${GOLDEN_RUNNER_ERROR_FILE}" error)
  message(FATAL_ERROR "${error}")
endif()

if(NOT EXISTS "${GOLDEN_RUNNER_EXECUTABLE}")
  # A test that fails, saying the executable is missing, instead of none.
  add_test("${GOLDEN_RUNNER_TEST_PREFIX}${GOLDEN_RUNNER_TARGET}_NOT_BUILT"
           "${GOLDEN_RUNNER_EXECUTABLE}")
  return()
endif()

# A listing that fails or hangs must not take the directory's other tests
# with it: ctest says why at once and gets one failing test that repeats it.
# Older generated files do not set the limit.
set(_golden_runner_script "${CMAKE_CURRENT_LIST_FILE}")
if(NOT GOLDEN_RUNNER_DISCOVERY_TIMEOUT)
  set(GOLDEN_RUNNER_DISCOVERY_TIMEOUT 60)
endif()
function(_golden_runner_not_listed error)
  message(WARNING "${error}")
  file(WRITE "${GOLDEN_RUNNER_ERROR_FILE}" "${error}\n")
  set(test "${GOLDEN_RUNNER_TEST_PREFIX}${GOLDEN_RUNNER_TARGET}_NOT_LISTED")
  add_test("${test}" "${GOLDEN_RUNNER_CMAKE}"
           -D "GOLDEN_RUNNER_ERROR_FILE=${GOLDEN_RUNNER_ERROR_FILE}"
           -P "${_golden_runner_script}")
endfunction()

# The names of the entries a terse listing with `args` prints; sets
# `failed` to TRUE when there is no listing.
function(_golden_runner_listed out)
  execute_process(
    COMMAND ${GOLDEN_RUNNER_EMULATOR} "${GOLDEN_RUNNER_EXECUTABLE}"
            --list --format terse ${ARGN}
    WORKING_DIRECTORY "${GOLDEN_RUNNER_WORKING_DIRECTORY}"
    TIMEOUT ${GOLDEN_RUNNER_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    if(status MATCHES "timeout")
      set(why "did not end within ${GOLDEN_RUNNER_DISCOVERY_TIMEOUT} s")
    else()
      set(why "failed (${status})")
    endif()
    _golden_runner_not_listed(
      "listing the tests of ${GOLDEN_RUNNER_EXECUTABLE} ${why}:\n${errors}")
    set(failed TRUE PARENT_SCOPE)
    return()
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

set(failed FALSE)
_golden_runner_listed(all_tests)
if(NOT failed)
  _golden_runner_listed(ignored_tests --ignored)
endif()
if(failed)
  return()
endif()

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
