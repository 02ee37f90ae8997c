# The runner's public headers, and the include directory of everything that
# links the runner: golden_runner_headers, which golden_runner::runner links.
#
# A user reaches these headers only, under the names they have in the source
# tree (`#include "runner/api/test.h"`), not the project's internal headers:
# in the build tree (the runner added by add_subdirectory or FetchContent)
# from a folder that holds links to the public headers alone; installed from
# <prefix>/include/golden_runner (cmake/install.cmake). The project's own
# targets keep the whole source root, privately (golden_runner_target).

block(SCOPE_FOR VARIABLES PROPAGATE GOLDEN_RUNNER_PUBLIC_HEADERS
      GOLDEN_RUNNER_PUBLIC_DIR)
# What a user includes; the public headers are these and every header of
# ours they include in turn, found by following their #include lines, so
# that a header split in two needs no list to keep.
set(entries
  runner/api/registry.h
  runner/api/test.h
  runner/entry/runner_main.h
  runner/golden/command.h
  runner/golden/golden_file.h
  runner/golden/sandbox.h)
set(GOLDEN_RUNNER_PUBLIC_HEADERS "")
while(entries)
  list(POP_FRONT entries header)
  if(header IN_LIST GOLDEN_RUNNER_PUBLIC_HEADERS)
    continue()
  endif()
  list(APPEND GOLDEN_RUNNER_PUBLIC_HEADERS "${header}")
  file(STRINGS "${PROJECT_SOURCE_DIR}/${header}" includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${included}")
      message(FATAL_ERROR "${header} includes \"${included}\", which is not "
        "a path from the source root; the runner's users could not reach it")
    endif()
    list(APPEND entries "${included}")
  endforeach()
endwhile()
list(SORT GOLDEN_RUNNER_PUBLIC_HEADERS)

# The build tree's folder of public headers: symbolic links to the sources,
# so an edit is seen at once (copies where the file system has no links,
# renewed by a new configure, which an edit of a copied header starts).
set(GOLDEN_RUNNER_PUBLIC_DIR "${PROJECT_BINARY_DIR}/include/golden_runner")
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${GOLDEN_RUNNER_PUBLIC_DIR}"
     "${GOLDEN_RUNNER_PUBLIC_DIR}/*")
foreach(header IN LISTS staged)
  if(NOT header IN_LIST GOLDEN_RUNNER_PUBLIC_HEADERS)
    file(REMOVE "${GOLDEN_RUNNER_PUBLIC_DIR}/${header}")
  endif()
endforeach()
foreach(header IN LISTS GOLDEN_RUNNER_PUBLIC_HEADERS)
  set(source "${PROJECT_SOURCE_DIR}/${header}")
  set(link "${GOLDEN_RUNNER_PUBLIC_DIR}/${header}")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" linked_to)
    if(linked_to STREQUAL source)
      continue()
    endif()
  endif()
  get_filename_component(folder "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(CREATE_LINK "${source}" "${link}" RESULT linked SYMBOLIC)
  if(NOT linked EQUAL 0)
    configure_file("${source}" "${link}" COPYONLY)
  endif()
endforeach()
endblock()

add_library(golden_runner_headers INTERFACE)
target_include_directories(golden_runner_headers INTERFACE
  "$<BUILD_INTERFACE:${GOLDEN_RUNNER_PUBLIC_DIR}>")
