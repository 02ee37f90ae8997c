# golden_runner_discover_tests(<target> [TEST_PREFIX <prefix>]
#                              [WORKING_DIRECTORY <dir>]
#                              [DISCOVERY_TIMEOUT <seconds>]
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
#
# A listing that fails (two tests with one name) or does not end within
# DISCOVERY_TIMEOUT seconds (default 60) leaves the directory's other tests
# in place: ctest prints the error when it starts and registers one failing
# test, <prefix><target>_NOT_LISTED, whose output is that error. The build
# lists the tests once too, so that two tests with one name fail the build.
function(golden_runner_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TEST_PREFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT" "PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "golden_runner_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  elseif(NOT arg_DISCOVERY_TIMEOUT MATCHES "^[0-9]+$"
         OR arg_DISCOVERY_TIMEOUT EQUAL 0)
    message(FATAL_ERROR "golden_runner_discover_tests: DISCOVERY_TIMEOUT is "
      "`${arg_DISCOVERY_TIMEOUT}`, should be a whole number of seconds above 0")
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
set(GOLDEN_RUNNER_DISCOVERY_TIMEOUT [==[${arg_DISCOVERY_TIMEOUT}]==])
set(GOLDEN_RUNNER_CMAKE [==[${CMAKE_COMMAND}]==])
set(GOLDEN_RUNNER_ERROR_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_listing_error.txt]==])
include([==[${script}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${generated}")

  # The build lists the tests once, so that a fault in the catalogue (two
  # tests with one name) fails it with the executable's message. A cross
  # build without an emulator cannot run the executable.
  if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND "${CMAKE_COMMAND}"
        "-DGOLDEN_RUNNER_EXECUTABLE=$<TARGET_FILE:${target}>"
        "-DGOLDEN_RUNNER_EMULATOR=$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>"
        -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/golden_runner_check_names.cmake"
      WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
      VERBATIM)
  endif()
endfunction()
