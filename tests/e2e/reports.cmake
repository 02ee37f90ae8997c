# The JSON and JUnit reports, time limits and the run log, checked on the
# reports fixture and the golden suite from outside.
add_executable(reports_e2e_tests ${CMAKE_CURRENT_SOURCE_DIR}/reports_e2e_test.cc)
golden_runner_target(reports_e2e_tests)
target_link_libraries(reports_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(reports_e2e_tests PRIVATE
  REPORTS_FIXTURE="$<TARGET_FILE:reports_fixture>"
  GOLDEN_SUITE="$<TARGET_FILE:golden_vesk>")
add_dependencies(reports_e2e_tests reports_fixture golden_vesk)
golden_runner_discover_gtests(reports_e2e_tests)
