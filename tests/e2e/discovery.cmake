# The listing step of golden_runner_discover_tests when the listing hangs or
# fails, driven through ctest with fake executables (shell scripts).
golden_runner_add_test(discovery_listing_faults COMMAND ${CMAKE_COMMAND}
  -DADD_TESTS=${PROJECT_SOURCE_DIR}/cmake/golden_runner_add_tests.cmake
  -DCTEST=${CMAKE_CTEST_COMMAND}
  -DWORK=${CMAKE_CURRENT_BINARY_DIR}/discovery_listing_faults
  -P ${CMAKE_CURRENT_SOURCE_DIR}/discovery_check.cmake)
