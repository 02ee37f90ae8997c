# The facilities of runner/api/test.h driven from outside: the fixture
# executables' reports, a skip under ctest, and a comparison that must not
# compile.
add_executable(framework_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/framework_e2e_test.cc)
golden_runner_target(framework_e2e_tests)
target_link_libraries(framework_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(framework_e2e_tests PRIVATE
  FRAMEWORK_FIXTURE="$<TARGET_FILE:framework_fixture>"
  FRAMEWORK_FIXTURE_FAILING="$<TARGET_FILE:framework_fixture_failing>"
  FRAMEWORK_FIXTURE_SOURCE="${PROJECT_SOURCE_DIR}/tests/fixtures/framework_fixture.cc")
add_dependencies(framework_e2e_tests framework_fixture framework_fixture_failing)
golden_runner_discover_gtests(framework_e2e_tests)

if(NOT CMAKE_CROSSCOMPILING)
  # ctest reports a test that skipped itself as skipped, not as passed.
  add_test(NAME framework_e2e.skip_under_ctest
    COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${PROJECT_BINARY_DIR}/tests/fixtures
            -R "^framework\\.needs_a_network$")
  set_tests_properties(framework_e2e.skip_under_ctest PROPERTIES
    PASS_REGULAR_EXPRESSION "framework\\.needs_a_network [.]*\\*\\*\\*Skipped"
    TIMEOUT ${GOLDEN_TEST_TIMEOUT})

  # Comparing values that have no comparison is one short compile error
  # that names the two types.
  add_executable(framework_incomparable_probe EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/framework_incomparable_probe.cc)
  golden_runner_target(framework_incomparable_probe)
  target_link_libraries(framework_incomparable_probe PRIVATE golden_runner::main)
  add_test(NAME framework_e2e.incomparable_types_do_not_compile
    COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR}
            --target framework_incomparable_probe)
  set_tests_properties(framework_e2e.incomparable_types_do_not_compile PROPERTIES
    PASS_REGULAR_EXPRESSION "these two types cannot be compared"
    FAIL_REGULAR_EXPRESSION "no matching function|candidate:"
    TIMEOUT ${GOLDEN_TEST_TIMEOUT})
endif()
