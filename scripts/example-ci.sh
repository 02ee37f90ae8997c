#!/usr/bin/env bash
# Installs the runner from a build tree (default target/debug) into a
# temporary prefix, builds a copy of examples/ against the installed package,
# runs it through ctest and directly, then as three shards whose union must
# be the whole run, each test exactly once; then shows a golden file's diff
# on purpose and accepts the actual output with the update variable.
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
