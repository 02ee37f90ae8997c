# The golden suite run from outside against fake tools. The fixture tree is
# shared by every case, so the cases hold a lock on it.
add_executable(golden_vesk_e2e_tests golden_vesk_test.cc)
golden_runner_target(golden_vesk_e2e_tests)
target_link_libraries(golden_vesk_e2e_tests PRIVATE e2e_support GTest::gtest_main)
golden_runner_program_path(golden_fake_root_text "${GOLDEN_FAKE_ROOT}")
golden_runner_program_path(golden_fake_suite
  "${CMAKE_BINARY_DIR}/tests/fixtures/golden_vesk_fake${CMAKE_EXECUTABLE_SUFFIX}")
target_compile_definitions(golden_vesk_e2e_tests PRIVATE
  GOLDEN_FAKE_ROOT="${golden_fake_root_text}"
  GOLDEN_FAKE_SUITE="${golden_fake_suite}"
  FAKE_TOOL="${golden_fake_tool}"
  GOLDEN_EXECUTABLE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}"
  GOLDEN_SOURCE_PATH="${golden_source_path}"
  GOLDEN_TEMP_VARIABLE="${golden_temp_variable}"
  "GOLDEN_CRASH_EXIT_CODE=(${golden_crash_exit_code})")
add_dependencies(golden_vesk_e2e_tests golden_vesk_fake fake_tool)
golden_runner_discover_gtests(golden_vesk_e2e_tests
  PROPERTIES RESOURCE_LOCK golden_fake_tree)
