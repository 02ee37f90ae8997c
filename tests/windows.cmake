# The golden suite in the Windows cross build, compiled against a project root
# staged in the build tree: default_tool_path stays exactly
# <root>\target\debug\vesk.exe, and the root holds the golden files and the
# cross-built tool once there is one. Its name is not plain ASCII, so every
# run of the suite under wine shows that the compiled-in root, the golden
# files and the tool's path reach Windows as the same names.
set(GOLDEN_WINDOWS_ROOT "${CMAKE_BINARY_DIR}/golden_root_é")
golden_runner_program_path(golden_windows_root_text "${GOLDEN_WINDOWS_ROOT}")
golden_suite_executable(golden_vesk "${golden_windows_root_text}")
set_target_properties(golden_vesk PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(stage_commands
  COMMAND ${CMAKE_COMMAND} -E make_directory
          "${GOLDEN_WINDOWS_ROOT}/target/debug"
  COMMAND ${CMAKE_COMMAND} -E copy_directory
          "${PROJECT_SOURCE_DIR}/tests/golden/vesk"
          "${GOLDEN_WINDOWS_ROOT}/tests/golden/vesk")
if(TARGET vesk)
  list(APPEND stage_commands
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:vesk>"
            "${GOLDEN_WINDOWS_ROOT}/target/debug/vesk.exe")
endif()
add_custom_target(golden_windows_root ALL ${stage_commands}
  COMMENT "Staging the golden suite's project root for Windows")
add_dependencies(golden_vesk golden_windows_root)
if(TARGET vesk)
  add_dependencies(golden_windows_root vesk)
endif()

# The listing needs no tool: it always runs.
# Under wine a first start may take many seconds: a longer limit than a
# native run's.
golden_runner_add_test(golden_vesk_list COMMAND golden_vesk --list)
set_tests_properties(golden_vesk_list PROPERTIES TIMEOUT 300)
# wine has no Windows bash, so the two shell-form cases (golden_deliver and
# golden_deliver_no_target) need Git for Windows on a real machine. The
# direct cases need vesk.exe; until the tool builds for Windows, `make
# windows` runs them outside ctest and does not gate on them.
if(TARGET vesk)
  golden_runner_add_test(golden_vesk COMMAND golden_vesk --skip golden_deliver)
  set_tests_properties(golden_vesk PROPERTIES TIMEOUT 300)
endif()
