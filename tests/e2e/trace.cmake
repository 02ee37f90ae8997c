# The stack traces GOLDEN_BACKTRACE asks for, read from outside: function
# names and source lines of the trace fixture, and the trace of a process that
# std::terminate ends (the exec fixture).
add_executable(trace_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/trace_e2e_test.cc)
golden_runner_target(trace_e2e_tests)
target_link_libraries(trace_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(trace_e2e_tests PRIVATE
  TRACE_FIXTURE="$<TARGET_FILE:trace_fixture>"
  TRACE_FIXTURE_UNINDEXED="$<TARGET_FILE_DIR:trace_fixture>/trace_fixture_unindexed${CMAKE_EXECUTABLE_SUFFIX}"
  TRACE_FIXTURE_SOURCE="${PROJECT_SOURCE_DIR}/tests/fixtures/trace_fixture.cc"
  EXEC_FIXTURE="$<TARGET_FILE:exec_fixture>"
  STACK_TRACE_NAMES="$<TARGET_PROPERTY:golden_platform,GOLDEN_STACK_TRACE_NAMES>")
add_dependencies(trace_e2e_tests trace_fixture exec_fixture)
golden_runner_discover_gtests(trace_e2e_tests)
