# The run loop, capture and the console report driven from outside on the exec
# fixture, compared byte for byte.
add_executable(exec_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/exec_e2e_test.cc)
golden_runner_target(exec_e2e_tests)
target_link_libraries(exec_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(exec_e2e_tests PRIVATE
  EXEC_FIXTURE="$<TARGET_FILE:exec_fixture>")
add_dependencies(exec_e2e_tests exec_fixture)
# A fail-fast run that waited for its abandoned test would take two minutes:
# a limit below that turns such a wait into a failure.
golden_runner_discover_gtests(exec_e2e_tests TIMEOUT 60 NO_SCALE)
