# The Linux build's outputs against the Windows build's (run under wine):
# skipped until `make windows` has built target/windows, which then runs it.
add_executable(windows_parity_tests
  ${CMAKE_CURRENT_LIST_DIR}/windows_parity_test.cc)
golden_runner_target(windows_parity_tests)
target_link_libraries(windows_parity_tests PRIVATE e2e_support
  GTest::gtest_main)
target_compile_definitions(windows_parity_tests PRIVATE
  CLI_FIXTURE="$<TARGET_FILE:cli_fixture>"
  CLI_FIXTURE_MARKED="$<TARGET_FILE:cli_fixture_marked>"
  EXEC_FIXTURE="$<TARGET_FILE:exec_fixture>"
  REPORTS_FIXTURE="$<TARGET_FILE:reports_fixture>"
  GOLDEN_SUITE="$<TARGET_FILE:golden_vesk>"
  GOLDEN_DEFAULT_WINDOWS_BUILD="${PROJECT_SOURCE_DIR}/target/windows")
add_dependencies(windows_parity_tests cli_fixture cli_fixture_marked
  exec_fixture reports_fixture golden_vesk)
gtest_discover_tests(windows_parity_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES TIMEOUT 600)
