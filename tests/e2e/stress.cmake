# Stress from outside: the run loop on 10,000 tests (meant for the tsan
# preset) and vesk under concurrent deliverers and listener restarts.
add_executable(stress_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/stress_e2e_test.cc)
golden_runner_target(stress_e2e_tests)
target_link_libraries(stress_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(stress_e2e_tests PRIVATE
  STRESS_RUNNER_FIXTURE="$<TARGET_FILE:stress_fixture>"
  STRESS_VESK_TOOL="$<TARGET_FILE:vesk>")
add_dependencies(stress_e2e_tests stress_fixture vesk)
# The slowest takes about 4 seconds on a busy machine; under the thread
# sanitizer 10,000 test threads take many times that, hence the margin.
golden_runner_discover_gtests(stress_e2e_tests TIMEOUT 60)
