# golden_runner_discover_tests(<target> [TEST_PREFIX <prefix>]
#                              [WORKING_DIRECTORY <dir>]
#                              [PROPERTIES <name> <value>...])
#
# Registers every test of the test executable <target> with ctest, one ctest
# test per runner test, run as `<target> --exact <name>`; ignored tests are
# registered DISABLED, so ctest lists them and does not run them. The tests
# are read from the executable's terse listing when ctest starts, so a new
# test needs a build, not a new configure. TEST_PREFIX is put in front of each
# ctest name (to keep several executables apart); WORKING_DIRECTORY defaults
# to the current binary directory. In a cross build the executable runs under
# the target's CROSSCOMPILING_EMULATOR, for the listing too. PROPERTIES are set on every test (for
# example TIMEOUT 60).
function(golden_runner_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;WORKING_DIRECTORY"
                        "PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "golden_runner_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/golden_runner_add_tests.cmake")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_golden_runner_tests.cmake")
  file(GENERATE OUTPUT "${generated}" CONTENT
"set(GOLDEN_RUNNER_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(GOLDEN_RUNNER_EMULATOR [==[$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>]==])
set(GOLDEN_RUNNER_TARGET [==[${target}]==])
set(GOLDEN_RUNNER_TEST_PREFIX [==[${arg_TEST_PREFIX}]==])
set(GOLDEN_RUNNER_WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==])
set(GOLDEN_RUNNER_PROPERTIES [==[${arg_PROPERTIES}]==])
include([==[${script}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${generated}")
endfunction()
