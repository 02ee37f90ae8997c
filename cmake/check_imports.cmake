# Run as a test of a Windows build (cmake -P): lists the DLLs that each
# program in BUILD_DIR imports, with OBJDUMP, and fails on any DLL that is
# not part of Windows itself. The programs must start from cmd or
# PowerShell, where MinGW's runtime DLLs (libstdc++-6.dll,
# libwinpthread-1.dll, libgcc_s_seh-1.dll) are not on PATH.
cmake_minimum_required(VERSION 3.25)

set(system_dlls
  advapi32 bcrypt crypt32 dbghelp gdi32 kernel32 kernelbase msvcrt ntdll
  ole32 oleaut32 psapi rpcrt4 secur32 shell32 shlwapi ucrtbase user32
  userenv version ws2_32)

# The emulator's own prefix and CMake's compiler probes are not ours (and
# the prefix is large): only the build's own folders are searched.
file(GLOB programs "${BUILD_DIR}/*.exe")
file(GLOB entries LIST_DIRECTORIES true "${BUILD_DIR}/*")
foreach(entry IN LISTS entries)
  get_filename_component(name "${entry}" NAME)
  if(IS_DIRECTORY "${entry}" AND NOT name MATCHES "^(wineprefix|CMakeFiles)$")
    file(GLOB_RECURSE found "${entry}/*.exe")
    list(APPEND programs ${found})
  endif()
endforeach()
list(FILTER programs EXCLUDE REGEX "/CMakeFiles/")
if(NOT programs)
  message(FATAL_ERROR "no programs found in ${BUILD_DIR}")
endif()

set(foreign "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${OBJDUMP}" -p "${program}"
                  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${headers}")
  if(NOT names)
    message(FATAL_ERROR "no imports listed for ${program}")
  endif()
  foreach(entry IN LISTS names)
    string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    string(REGEX REPLACE "\\.dll$" "" stem "${lower}")
    if(NOT stem IN_LIST system_dlls AND NOT stem MATCHES "^api-ms-win-")
      list(APPEND foreign "${program}: ${dll}")
    endif()
  endforeach()
endforeach()

list(LENGTH programs checked)
if(foreign)
  list(JOIN foreign "\n  " text)
  message(FATAL_ERROR "programs importing DLLs that Windows does not have:\n  ${text}")
endif()
message(STATUS "${checked} programs import only system DLLs")
