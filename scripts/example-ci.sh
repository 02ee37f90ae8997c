#!/usr/bin/env bash
# Installs the runner from a build tree (default target/debug) into a
# temporary prefix, builds examples/ against the installed package, runs it
# through ctest and directly, then as three shards whose union must be the
# whole run, each test exactly once. Then what an adopter meets: the gate
# opened by the executable's owner, a machine without libdw and pkg-config,
# two tests with one name, and the runner as a subproject.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-target/debug}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S examples -B "$work/example" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_PREFIX_PATH="$work/prefix" \
  >/dev/null
cmake --build "$work/example"
# ctest knows each test by name, the ignored one disabled.
(cd "$work/example" && ctest --output-on-failure) | tee "$work/ctest.log"
listed=$("$work/example/example_tests" --list --format terse | wc -l)
registered=$(cd "$work/example" && ctest -N | grep -c 'Test *#')
[[ "$listed" -eq "$registered" ]] || {
  echo "ctest has $registered tests, the example lists $listed" >&2; exit 1; }
grep -q 'counts_a_large_file (Disabled)' "$work/ctest.log" || {
  echo "the ignored test is not disabled in ctest" >&2; exit 1; }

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

# As a subproject the runner installs nothing into its user's prefix.
mkdir -p "$work/sub/src"
cat >"$work/sub/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(sub LANGUAGES CXX)
add_subdirectory("$PWD" runner)
add_executable(sub_tests "$PWD/examples/example_test.cc")
target_link_libraries(sub_tests PRIVATE golden_runner::main)
install(TARGETS sub_tests)
CMAKE
cmake -S "$work/sub/src" -B "$work/sub/build" -G Ninja >/dev/null
if grep -rq golden_runner "$work/sub/build/runner/cmake_install.cmake"; then
  echo "the runner as a subproject installs itself" >&2; exit 1
fi
echo "example: gate, missing libdw, duplicate names and subproject checked"

