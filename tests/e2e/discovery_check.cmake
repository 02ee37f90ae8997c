# Drives golden_runner_discover_tests' listing step through ctest with fake
# test executables: one whose listing never ends and one whose listing fails.
# Either way ctest must name the executable and the cause, keep the
# directory's other tests, and fail one test in its place.
# Run as: cmake -DADD_TESTS=<golden_runner_add_tests.cmake>
#               -DCTEST=<ctest> -DWORK=<scratch dir> -P discovery_check.cmake
file(REMOVE_RECURSE "${WORK}")

function(check_case name program expected_output)
  set(dir "${WORK}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  set(executable "${dir}/${name}_tests")
  file(WRITE "${executable}" "${program}")
  file(CHMOD "${executable}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${dir}/CTestTestfile.cmake" "
add_test(before [==[${CMAKE_COMMAND}]==] -E true)
set(GOLDEN_RUNNER_EXECUTABLE [==[${executable}]==])
set(GOLDEN_RUNNER_EMULATOR [==[]==])
set(GOLDEN_RUNNER_TARGET [==[${name}_tests]==])
set(GOLDEN_RUNNER_TEST_PREFIX [==[]==])
set(GOLDEN_RUNNER_WORKING_DIRECTORY [==[${dir}]==])
set(GOLDEN_RUNNER_PROPERTIES [==[]==])
set(GOLDEN_RUNNER_DISCOVERY_TIMEOUT [==[1]==])
set(GOLDEN_RUNNER_CMAKE [==[${CMAKE_COMMAND}]==])
set(GOLDEN_RUNNER_ERROR_FILE [==[${dir}/listing_error.txt]==])
include([==[${ADD_TESTS}]==])
add_test(after [==[${CMAKE_COMMAND}]==] -E true)
")
  execute_process(COMMAND "${CTEST}" --output-on-failure
    WORKING_DIRECTORY "${dir}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE status)
  # cmake wraps its messages: compare with the white space folded.
  string(REGEX REPLACE "[ \t\n]+" " " output "${output}")
  set(said "listing the tests of ${executable} ${expected_output}")
  set(expected
    "CMake Warning at [^ ]+ [(]message[)]: ${said}"
    "Failed [0-9.]+ sec CMake Error at [^ ]+ [(]message[)]: ${said}"
    "Test #1: before [.]+ Passed"
    "Test #2: ${name}_tests_NOT_LISTED [.]+[*]+Failed"
    "Test #3: after [.]+ Passed")
  foreach(pattern IN LISTS expected)
    if(NOT output MATCHES "${pattern}")
      message(FATAL_ERROR "${name}: ctest's output lacks `${pattern}`:\n${output}")
    endif()
  endforeach()
  if(status EQUAL 0)
    message(FATAL_ERROR "${name}: ctest passed with a failed listing:\n${output}")
  endif()
endfunction()

# `exec`: the shell is replaced by the sleeping process, so the limit ends
# the process that holds the output pipe.
check_case(hanging "#!/bin/sh\nexec sleep 30\n" "did not end within 1 s")
check_case(failing
  "#!/bin/sh\necho 'two tests are named `parses`' >&2\nexit 101\n"
  "failed [(]101[)]: two tests are named `parses`")
