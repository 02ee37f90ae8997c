# Tests registered with GOLDEN_TEST, and sharding, driven from outside.
# The fixture's source as its reports name it, with the platform's separator.
if(WIN32)
  set(registered_source_path "tests\\\\fixtures\\\\registered_fixture.cc")
else()
  set(registered_source_path "tests/fixtures/registered_fixture.cc")
endif()
add_executable(registered_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/registered_e2e_test.cc)
golden_runner_target(registered_e2e_tests)
target_link_libraries(registered_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(registered_e2e_tests PRIVATE
  REGISTERED_FIXTURE="$<TARGET_FILE:registered_fixture>"
  REGISTERED_FIXTURE_FAILING="$<TARGET_FILE:registered_fixture_failing>"
  REGISTERED_FIXTURE_SOURCE="${PROJECT_SOURCE_DIR}/tests/fixtures/registered_fixture.cc"
  REGISTERED_SOURCE_PATH="${registered_source_path}")
add_dependencies(registered_e2e_tests registered_fixture registered_fixture_failing)
golden_runner_discover_gtests(registered_e2e_tests)
