# The runner's command line driven from outside: listings, help and usage
# errors of the cli fixtures, compared byte for byte.
add_executable(cli_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/cli_e2e_test.cc)
golden_runner_target(cli_e2e_tests)
target_link_libraries(cli_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(cli_e2e_tests PRIVATE
  CLI_FIXTURE="$<TARGET_FILE:cli_fixture>"
  CLI_FIXTURE_MARKED="$<TARGET_FILE:cli_fixture_marked>"
  GOLDEN_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/runner/testdata"
  # Arguments reach a program as bytes on Linux, as UTF-16 on Windows.
  CLI_ARGUMENTS_ARE_BYTES=$<IF:$<BOOL:${WIN32}>,0,1>)
add_dependencies(cli_e2e_tests cli_fixture cli_fixture_marked)
golden_runner_discover_gtests(cli_e2e_tests)
