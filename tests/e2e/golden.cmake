# The golden suite run from outside against fake tools. The fixture tree is
# shared by every case, so the cases hold a lock on it.
#   FAKE_ROOT        the fixture tree, the project root of the suite's second
#                    build (tests/fixtures/golden.cmake)
#   FAKE_TOOL        the fake tool, as programs name it
#   SOURCE_PATH      the suite's source as its reports name it
#   TEMP_VARIABLE    the first variable the temporary directory comes from
#   CRASH_EXIT_CODE  the status of a program that a crash ends
function(golden_e2e_tests)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
    "FAKE_ROOT;FAKE_TOOL;SOURCE_PATH;TEMP_VARIABLE;CRASH_EXIT_CODE" "")
  add_executable(golden_vesk_e2e_tests
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/golden_vesk_test.cc)
  golden_runner_target(golden_vesk_e2e_tests)
  target_link_libraries(golden_vesk_e2e_tests PRIVATE e2e_support
    GTest::gtest_main)
  golden_runner_program_path(fake_root_text "${arg_FAKE_ROOT}")
  golden_runner_program_path(fake_suite
    "${CMAKE_BINARY_DIR}/tests/fixtures/golden_vesk_fake${CMAKE_EXECUTABLE_SUFFIX}")
  target_compile_definitions(golden_vesk_e2e_tests PRIVATE
    GOLDEN_FAKE_ROOT="${fake_root_text}"
    GOLDEN_FAKE_SUITE="${fake_suite}"
    FAKE_TOOL="${arg_FAKE_TOOL}"
    GOLDEN_EXECUTABLE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}"
    GOLDEN_SOURCE_PATH="${arg_SOURCE_PATH}"
    GOLDEN_TEMP_VARIABLE="${arg_TEMP_VARIABLE}"
    "GOLDEN_CRASH_EXIT_CODE=(${arg_CRASH_EXIT_CODE})")
  add_dependencies(golden_vesk_e2e_tests golden_vesk_fake fake_tool)
  golden_runner_discover_gtests(golden_vesk_e2e_tests
    PROPERTIES RESOURCE_LOCK golden_fake_tree)
endfunction()
