# Drives the built vesk tool in fresh temporary homes.
golden_runner_unit_tests(vesk_e2e_test vesk_e2e_test.cc vesk_process.cc)
target_link_libraries(vesk_e2e_test PRIVATE
  vesk_lib golden_platform Threads::Threads)
target_compile_definitions(vesk_e2e_test PRIVATE
  VESK_TOOL_PATH="$<TARGET_FILE:vesk>"
  VESK_GOLDEN_DIR="${PROJECT_SOURCE_DIR}/tests/golden/vesk")
add_dependencies(vesk_e2e_test vesk)
