# The golden suite run from outside against fake tools. The fixture tree is
# shared by every case, so the cases hold a lock on it.
add_executable(golden_vesk_e2e_tests golden_vesk_test.cc)
house_target(golden_vesk_e2e_tests)
target_link_libraries(golden_vesk_e2e_tests PRIVATE e2e_support GTest::gtest_main)
target_compile_definitions(golden_vesk_e2e_tests PRIVATE
  GOLDEN_FAKE_ROOT="${GOLDEN_FAKE_ROOT}"
  GOLDEN_FAKE_SUITE="$<TARGET_FILE:golden_vesk_fake>")
add_dependencies(golden_vesk_e2e_tests golden_vesk_fake)
house_discover_tests(golden_vesk_e2e_tests
  PROPERTIES RESOURCE_LOCK golden_fake_tree)
