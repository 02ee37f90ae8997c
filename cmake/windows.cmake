# The Windows cross build: GoogleTest compiled from Debian's sources into the
# build tree (no MinGW build of it is packaged), and the tests run under wine.
# Included from the top-level CMakeLists.txt when cross-compiling for Windows.

set(GOLDEN_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources for the cross build (Debian package googletest)")
if(NOT EXISTS "${GOLDEN_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${GOLDEN_GTEST_SOURCE_DIR}: "
                      "install the Debian package googletest (make windows does)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# Built once per build tree and kept there; ninja rebuilds it only when the
# sources change, ccache makes a fresh tree cheap.
add_subdirectory("${GOLDEN_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)
# The sources define the GTest::gtest, GTest::gmock, ... aliases themselves.

# Every test program, test discovery included, runs under wine in a prefix of
# its own inside the build tree. WINEDEBUG=-all keeps wine's diagnostics out
# of the outputs the tests compare.
set(GOLDEN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${GOLDEN_WINEPREFIX} WINEDEBUG=-all wine)
