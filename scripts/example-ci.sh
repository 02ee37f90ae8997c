#!/usr/bin/env bash
# Installs the runner from a build tree (default target/debug) into a
# temporary prefix, builds a copy of examples/ against the installed package,
# runs it through ctest and directly, then as three shards whose union must
# be the whole run, each test exactly once; shows a golden file's diff on
# purpose and accepts the actual output with the update variable. Then what
# an adopter meets: the gate opened by the executable's owner, a machine
# without libdw and pkg-config, two tests with one name, and the runner as a
# subproject.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-target/debug}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
# A copy, so the golden files can be spoiled and written back below.
cp -R examples "$work/source"
cmake -S "$work/source" -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null
cmake --build "$work/example"
# ctest knows each test by name, the ignored one disabled.
(cd "$work/example" && ctest --output-on-failure) | tee "$work/ctest.log"
listed=$(for program in example_tests tally_golden_tests; do
  "$work/example/$program" --list --format terse; done | wc -l)
registered=$(cd "$work/example" && ctest -N | grep -c 'Test *#')
[[ "$listed" -eq "$registered" ]] || {
  echo "ctest has $registered tests, the examples list $listed" >&2; exit 1; }
grep -q 'counts_a_large_file (Disabled)' "$work/ctest.log" || {
  echo "the ignored test is not disabled in ctest" >&2; exit 1; }
grep -q 'reads_the_corpus (Skipped)' "$work/ctest.log" || {
  echo "the test that skips itself is not skipped in ctest" >&2; exit 1; }

tests="$work/example/example_tests"
# The names of the "test NAME ..." result lines of a pretty report.
names() { grep '^test ' | grep -v '^test result:' | cut -d' ' -f2 | sort; }

"$tests" | names >"$work/whole"
[[ -s "$work/whole" ]] || { echo "the example ran no test" >&2; exit 1; }
: >"$work/shards"
for index in 0 1 2; do
  TEST_TOTAL_SHARDS=3 TEST_SHARD_INDEX=$index \
    TEST_SHARD_STATUS_FILE="$work/status$index" "$tests" | names >>"$work/shards"
  [[ -e "$work/status$index" ]] || { echo "shard $index wrote no status file" >&2; exit 1; }
done
sort -o "$work/shards" "$work/shards"
if ! diff -u "$work/whole" "$work/shards"; then
  echo "the three shards did not run every test exactly once" >&2
  exit 1
fi
echo "example: $(wc -l <"$work/whole") tests, three shards cover each once"

# Golden files: a wrong golden file fails its test with a diff that names the
# file from the project root; GOLDEN_UPDATE=1 writes the actual output back
# and lists the file; the next run passes without it.
golden_tests="$work/example/tally_golden_tests"
golden_file="$work/source/golden/stdin.stdout"
printf '9 -\n' >"$golden_file"
if "$golden_tests" tally_counts_standard_input >"$work/diff.log" 2>&1; then
  echo "a wrong golden file passed" >&2; exit 1
fi
cat "$work/diff.log"
for line in 'golden file golden/stdin.stdout differs from the actual output' \
    '--- golden/stdin.stdout' '+++ actual' '-9 -' '+4 -'; do
  grep -qxF -- "$line" "$work/diff.log" || {
    echo "the failure report lacks the line: $line" >&2; exit 1; }
done
GOLDEN_UPDATE=1 "$golden_tests" tally_counts_standard_input \
  >"$work/update.log" 2>"$work/update.err"
cat "$work/update.err"
grep -qxF '  golden/stdin.stdout' "$work/update.err" || {
  echo "update mode did not list the file it wrote" >&2; exit 1; }
cmp "$golden_file" examples/golden/stdin.stdout
"$golden_tests" >/dev/null
echo "example: a golden file's diff shown, and the actual output accepted"

# The gate: closed for the ready main, opened by example_ci_tests' own main.
if "$tests" --format junit >/dev/null 2>"$work/gated.err"; then
  echo "the ready main accepted a gated option" >&2; exit 1
fi
grep -q 'only accepted on the preview compiler' "$work/gated.err"
"$work/example/example_ci_tests" --format junit >"$work/junit.xml"
xmllint --noout "$work/junit.xml"

# A consumer without libdw and pkg-config: configuring says so once, the
# executable links and runs without libdw.
if [[ -e "$work/prefix/lib/libgolden_platform_frame_names_libdw.a" ]]; then
  # Its directory, also by the /lib name that merged-/usr systems search.
  libdir=$(dirname "$(realpath "$(gcc -print-file-name=libdw.so)")")
  PKG_CONFIG=/nonexistent PKG_CONFIG_LIBDIR=/nonexistent cmake -S examples \
    -B "$work/plain" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_IGNORE_PATH="$libdir;${libdir#/usr}" \
    >"$work/plain.log"
  [[ $(grep -c 'libdw not found' "$work/plain.log") -eq 1 ]] || {
    cat "$work/plain.log"; echo "configuring did not say once that libdw is missing" >&2; exit 1; }
  cmake --build "$work/plain" --target example_tests >/dev/null
  if ldd "$work/plain/example_tests" | grep -q libdw; then
    echo "the executable links libdw where it was not found" >&2; exit 1
  fi
  "$work/plain/example_tests" >/dev/null
  ldd "$tests" | grep -q libdw || {
    echo "the executable does not link libdw where it is installed" >&2; exit 1; }
fi

# Two tests with one name, in two files: the build fails, naming both.
mkdir -p "$work/dup/src"
cat >"$work/dup/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(dup LANGUAGES CXX)
find_package(golden_runner CONFIG REQUIRED)
add_executable(dup_tests a.cc b.cc)
target_link_libraries(dup_tests PRIVATE golden_runner::main)
enable_testing()
golden_runner_discover_tests(dup_tests)
CMAKE
printf '#include "runner/api/test.h"\nGOLDEN_TEST(parses) {}\n' >"$work/dup/src/a.cc"
printf '#include "runner/api/test.h"\nnamespace other {\nGOLDEN_TEST(parses) {}\n}\n' \
  >"$work/dup/src/b.cc"
cmake -S "$work/dup/src" -B "$work/dup/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
if cmake --build "$work/dup/build" >"$work/dup.log" 2>&1; then
  echo "two tests with one name built" >&2; exit 1
fi
for said in 'two tests are named `parses`' 'a.cc:2:13' 'b.cc:3:13'; do
  grep -qF "$said" "$work/dup.log" || {
    cat "$work/dup.log"; echo "the build did not say $said" >&2; exit 1; }
done

# A user project, once with the installed package and once with the runner
# as a subproject: it has targets and a function named as the runner's
# build once named its own, and they stay the user's; the public headers are
# reachable, the project's internal ones are not; as a subproject the runner
# adds to the user's cache only names with its prefix and installs nothing.
mkdir -p "$work/user/src"
cat >"$work/user/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(user LANGUAGES CXX)
function(house_target target)
  set_property(TARGET ${target} PROPERTY USER_MARK "the user's")
endfunction()
foreach(name platform runner runner_core textkit house_warnings)
  add_library(${name} INTERFACE)
endforeach()
if(RUNNER_SOURCE)
  add_subdirectory("${RUNNER_SOURCE}" runner)
elseif(NOT WITHOUT_RUNNER)
  find_package(golden_runner CONFIG REQUIRED)
endif()
house_target(platform)
get_target_property(mark platform USER_MARK)
if(NOT mark STREQUAL "the user's")
  message(FATAL_ERROR "the user's house_target() was replaced")
endif()
if(WITHOUT_RUNNER)
  return()
endif()
add_library(reach_public OBJECT public.cc)
target_link_libraries(reach_public PRIVATE golden_runner::main golden_runner::golden)
foreach(header IN LISTS INTERNAL_HEADERS)
  string(MAKE_C_IDENTIFIER "${header}" name)
  file(WRITE "${CMAKE_BINARY_DIR}/${name}.cc" "#include \"${header}\"\n")
  add_library(reach_${name} OBJECT EXCLUDE_FROM_ALL "${CMAKE_BINARY_DIR}/${name}.cc")
  target_link_libraries(reach_${name} PRIVATE golden_runner::main)
endforeach()
CMAKE
# What a user writes, as the README shows it.
printf '#include "%s"\n' runner/api/test.h runner/api/registry.h \
  runner/entry/runner_main.h runner/golden/command.h runner/golden/golden_file.h \
  runner/golden/sandbox.h >"$work/user/src/public.cc"
internal=(text/diff.h runner/options.h runner/run/execute.h platform/path.h)
# Builds the public probe of the user project in $1, then each internal
# header's probe, which must fail for want of the header.
reach() {
  cmake --build "$1" --target reach_public >/dev/null || {
    echo "$2: the public headers do not compile" >&2; exit 1; }
  for header in "${internal[@]}"; do
    if cmake --build "$1" --target "reach_$(tr -c 'a-zA-Z0-9\n' _ <<<"$header")" \
        >"$work/reach.log" 2>&1; then
      echo "$2: a user reaches the internal header $header" >&2; exit 1
    fi
    grep -qE "$header: No such file|'$header' file not found" "$work/reach.log" || {
      cat "$work/reach.log"; echo "$2: $header failed for another reason" >&2; exit 1; }
  done
}
list="$(IFS=';'; echo "${internal[*]}")"
cmake -S "$work/user/src" -B "$work/user/installed" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DINTERNAL_HEADERS="$list" >/dev/null
reach "$work/user/installed" installed
cmake -S "$work/user/src" -B "$work/user/sub" -G Ninja -DRUNNER_SOURCE="$PWD" \
  -DINTERNAL_HEADERS="$list" >/dev/null
reach "$work/user/sub" subproject
cmake -S "$work/user/src" -B "$work/user/alone" -G Ninja -DWITHOUT_RUNNER=ON >/dev/null
# Cache names: what the runner adds beside CMake's own and those its
# pkg-config module makes (under the prefix given, and `prefix_result`).
cached() { sed -nE 's/^([A-Za-z_][A-Za-z0-9_.+-]*):.*/\1/p' "$1/CMakeCache.txt" | sort -u; }
added=$(comm -13 <(cached "$work/user/alone") <(cached "$work/user/sub") |
  grep -vE '^(CMAKE_|FIND_PACKAGE_MESSAGE_DETAILS_|PKG_CONFIG_|__pkg_config_|prefix_result$)' |
  grep -vE '^(pkgcfg_lib_)?(GOLDEN_RUNNER|golden_runner|golden_vesk)_|^(RUNNER_SOURCE|INTERNAL_HEADERS)$' ||
  true)
[[ -z "$added" ]] || {
  echo "as a subproject the runner adds unprefixed cache entries:" >&2
  echo "$added" >&2; exit 1; }
if grep -rq golden_runner "$work/user/sub/runner/cmake_install.cmake"; then
  echo "the runner as a subproject installs itself" >&2; exit 1
fi
echo "example: gate, missing libdw, duplicate names, include path and subproject checked"
