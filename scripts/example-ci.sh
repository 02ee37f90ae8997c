#!/usr/bin/env bash
# Installs the runner from a build tree (default target/debug) into a
# temporary prefix, builds examples/ against the installed package, runs it
# through ctest and directly, then as three shards whose union must be the
# whole run, each test exactly once.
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
