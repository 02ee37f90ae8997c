# Tests registered with GOLDEN_TEST, and sharding, driven from outside.
add_executable(registered_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/registered_e2e_test.cc)
house_target(registered_e2e_tests)
target_link_libraries(registered_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(registered_e2e_tests PRIVATE
  REGISTERED_FIXTURE="$<TARGET_FILE:registered_fixture>"
  REGISTERED_FIXTURE_FAILING="$<TARGET_FILE:registered_fixture_failing>"
  REGISTERED_FIXTURE_SOURCE="${PROJECT_SOURCE_DIR}/tests/fixtures/registered_fixture.cc")
add_dependencies(registered_e2e_tests registered_fixture registered_fixture_failing)
house_discover_tests(registered_e2e_tests)
