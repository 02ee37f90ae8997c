# `cmake --install`: the runner's headers, its libraries and the package
# configuration that find_package(golden_runner CONFIG) reads.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GOLDEN_RUNNER_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/golden_runner")

# The two targets users name; the others are what they are built from and
# keep their own names (golden_runner::golden_runner_time, ...). Every target
# name starts with golden_, so installed files stay apart from other
# projects' libraries.
set_target_properties(golden_runner_api PROPERTIES EXPORT_NAME runner)
set_target_properties(golden_runner_api_main PROPERTIES EXPORT_NAME main)
set_target_properties(golden_runner_golden PROPERTIES EXPORT_NAME golden)
# Every library of ours that golden_runner::main is built from, found by
# following the link libraries, so a new layer is installed without a list
# to keep.
set(GOLDEN_RUNNER_LIBRARIES "")
set(pending golden_runner_api_main golden_runner_golden)
while(pending)
  list(POP_FRONT pending library)
  if(NOT TARGET "${library}" OR library IN_LIST GOLDEN_RUNNER_LIBRARIES)
    continue()
  endif()
  get_target_property(imported ${library} IMPORTED)
  if(imported)
    continue()
  endif()
  list(APPEND GOLDEN_RUNNER_LIBRARIES ${library})
  get_target_property(links ${library} LINK_LIBRARIES)
  if(links)
    list(APPEND pending ${links})
  endif()
endwhile()
# Both forms of the frame names (with libdw where it was found): the
# package links the one that the consumer's machine can link.
foreach(names golden_platform_frame_names_libdw golden_platform_frame_names_plain)
  if(TARGET ${names})
    list(APPEND GOLDEN_RUNNER_LIBRARIES ${names})
  endif()
endforeach()
install(TARGETS ${GOLDEN_RUNNER_LIBRARIES}
  EXPORT golden_runner_targets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(EXPORT golden_runner_targets
  NAMESPACE golden_runner::
  FILE golden_runner-targets.cmake
  DESTINATION "${GOLDEN_RUNNER_CMAKE_DIR}")

# What runner/api/test.h and runner/entry/runner_main.h include, with the
# layout of the source tree, so includes read the same in user code.
foreach(header
    platform/env.h
    runner/api/check.h
    runner/api/checks.h
    platform/os_error.h
    platform/process.h
    runner/api/registry.h
    runner/api/test.h
    runner/api/test_body.h
    runner/api/value_text.h
    runner/entry/runner_main.h
    runner/failure_report.h
    runner/run/test_failure.h
    runner/golden/command.h
    runner/golden/golden_file.h
    runner/golden/sandbox.h
    runner/test_types.h
    runner/time/duration.h runner/time/time_limits.h)
  get_filename_component(dir "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}"
          DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/${dir}")
endforeach()

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/golden_runner-config.cmake.in"
  "${PROJECT_BINARY_DIR}/golden_runner-config.cmake"
  INSTALL_DESTINATION "${GOLDEN_RUNNER_CMAKE_DIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/golden_runner-config-version.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMinorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/golden_runner-config.cmake"
  "${PROJECT_BINARY_DIR}/golden_runner-config-version.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/golden_runner_tests.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/golden_runner_add_tests.cmake"
  "${PROJECT_SOURCE_DIR}/cmake/golden_runner_check_names.cmake"
  DESTINATION "${GOLDEN_RUNNER_CMAKE_DIR}")
