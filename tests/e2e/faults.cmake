# Faults injected from outside into the exec fixture and the golden suite:
# full and closed outputs, failing log files, hostile fake tools, refused
# threads. Each row is its own test.
add_executable(faults_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/faults_e2e_test.cc)
golden_runner_target(faults_e2e_tests)
target_link_libraries(faults_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(faults_e2e_tests PRIVATE
  FAULTS_EXEC_FIXTURE="$<TARGET_FILE:exec_fixture>"
  FAULTS_GOLDEN_SUITE="$<TARGET_FILE:golden_vesk>"
  FAULTS_ABANDON_FIXTURE="$<TARGET_FILE:abandon_fixture>")
add_dependencies(faults_e2e_tests exec_fixture golden_vesk abandon_fixture)
golden_runner_discover_gtests(faults_e2e_tests)
