#!/usr/bin/env bash
# Runs every benchmark against a build made with GOLDEN_BENCH=ON and writes
# bench/RESULTS.md: per benchmark the median and spread of each side, their
# ratio and the target, plus the machine it ran on.
#
#   bash bench/run.sh [BUILD_DIR]      (default: target/release, as `make bench`)
#
# BENCH_ROUNDS (default 5) hyperfine invocations per benchmark, each with
# BENCH_RUNS (default 3) timed runs of every side after one warm-up; the
# figures are over all runs of all rounds, and the rounds alternate the sides
# so that slow drift of the machine hits all of them.
# BENCH_RESULTS names another output file.
#
# Other work on the machine shows in every wall time, so the script first
# waits up to BENCH_LOAD_WAIT seconds (default 300) for the one-minute load
# average to fall below BENCH_LOAD_LIMIT (default 0.5). When it does not, the
# measurements still run but RESULTS.md says so at the top and gives no
# verdicts.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/target/release}" && pwd)
bin=$build/bench
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-3}
results=${BENCH_RESULTS:-$root/bench/RESULTS.md}
work=$bin/results
mkdir -p "$work"
rm -f "$work"/*.json "$work"/*.txt

for tool in hyperfine jq /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "run.sh: $tool is missing; run: bash scripts/ensure-deps.sh --bench" >&2
    exit 1
  }
done
for exe in bench_golden_vesk bench_golden_gtest bench_thread_floor \
           bench_vesk_delivery bench_capture_ours bench_cout_floor \
           bench_memory_floor; do
  [[ -x $bin/$exe ]] || {
    echo "run.sh: $bin/$exe is missing; build the bench_all target first" >&2
    exit 1
  }
done

# The runner's own variables would change what is measured.
unset GOLDEN_TEST_THREADS GOLDEN_NOCAPTURE GOLDEN_SHUFFLE GOLDEN_SHUFFLE_SEED \
      GOLDEN_BACKTRACE GOLDEN_TIME_UNIT GOLDEN_TIME_INTEGRATION \
      GOLDEN_TIME_DOCTEST
# Lets the JSON and JUnit formats be chosen (-Z unstable-options).
export GOLDEN_ALLOW_UNSTABLE=1

say() { echo "bench: $*" >&2; }

load_limit=${BENCH_LOAD_LIMIT:-0.5}
load_wait=${BENCH_LOAD_WAIT:-300}
load_now() { cut -d' ' -f1 /proc/loadavg; }
below_limit() { awk "BEGIN { exit !($(load_now) < $load_limit) }"; }
waited=0
until below_limit || ((waited >= load_wait)); do
  ((waited == 0)) && say "waiting up to ${load_wait} s for a load average below $load_limit (now $(load_now))"
  sleep 10
  waited=$((waited + 10))
done
quiet=yes
below_limit || quiet=no
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
[[ $quiet == yes ]] || say "the machine stayed busy (load $load_at_start): no verdicts"

# measure ID HYPERFINE_ARGS...: `rounds` hyperfine invocations of the same
# commands, exported to $work/ID.<round>.json.
measure() {
  local id=$1
  shift
  say "$id"
  local r
  for ((r = 1; r <= rounds; r++)); do
    hyperfine --style none --runs "$runs" --warmup 1 \
      --export-json "$work/$id.$r.json" "$@" >/dev/null
  done
}

# times_of ID INDEX: "median q1 q3" in seconds over every run of command INDEX.
times_of() {
  jq -rs --argjson i "$2" '
    [.[].results[$i].times[]] | sort | . as $t | (length - 1) as $last
    | def q(p): ($last * p) as $x | ($x | floor) as $lo | ($x | ceil) as $hi
        | $t[$lo] + ($t[$hi] - $t[$lo]) * ($x - $lo);
    "\(q(0.5)) \(q(0.25)) \(q(0.75))"' "$work/$1".*.json
}

# cpu_of ID INDEX: user + system CPU seconds of command INDEX, the mean over
# all rounds; less disturbed by other load on the machine than wall time.
cpu_of() {
  jq -rs --argjson i "$2" \
    '[.[].results[$i] | .user + .system] | add / length' "$work/$1".*.json
}

# Arithmetic and formatting on decimal text.
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
median_of() { echo "$1" | cut -d' ' -f1; }
ms() {  # "median q1 q3" in seconds -> "median | q1–q3" in ms
  local median q1 q3
  read -r median q1 q3 <<<"$1"
  echo "$(calc "$median*1000" 1) | $(calc "$q1*1000" 1)–$(calc "$q3*1000" 1)"
}
# verdict VALUE LIMIT [max|min]: whether VALUE keeps within the target; none
# when the machine was busy at the start.
verdict() {
  if [[ $quiet != yes ]]; then
    echo "not judged (busy machine)"
    return
  fi
  local keeps="$1 <= $2"
  [[ ${3:-max} == min ]] && keeps="$1 >= $2"
  if awk "BEGIN { exit !($keeps) }"; then
    echo met
  else
    echo "**missed**"
  fi
}

# peak_rss ID COMMAND...: the median of rounds*runs peak RSS figures, in KiB.
peak_rss() {
  local id=$1
  shift
  say "memory: $id"
  local i
  for ((i = 0; i < rounds * runs; i++)); do
    /usr/bin/time -f %M -o "$work/rss.$id.txt" -a "$@" >/dev/null
  done
  sort -n "$work/rss.$id.txt" | awk '{ v[NR] = $1 } END {
    print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

summary=()
# target_row BENCHMARK COMPARISON VALUE LIMIT [max|min]
target_row() {
  local sign="≤"
  [[ ${5:-max} == min ]] && sign="≥"
  summary+=("| $1 | $2 | $3 | $sign $4 | $(verdict "$3" "$4" "${5:-max}") |")
}

tables=()
add() { tables+=("$*"); }

# ---- The golden suite --------------------------------------------------------
measure golden -N \
  -n "golden_vesk (default threads)" "$bin/bench_golden_vesk" \
  -n "GoogleTest suite (serial)" "$bin/bench_golden_gtest" \
  -n "ctest -j2, nine processes" "ctest --test-dir $bin/golden_ctest -j2"
g_ours=$(times_of golden 0); g_gtest=$(times_of golden 1); g_ctest=$(times_of golden 2)
r_gtest=$(calc "$(median_of "$g_ours")/$(median_of "$g_gtest")")
r_ctest=$(calc "$(median_of "$g_ours")/$(median_of "$g_ctest")")
target_row "golden suite" "golden_vesk / GoogleTest serial" "$r_gtest" 0.55
target_row "golden suite" "golden_vesk / ctest -j2" "$r_ctest" 0.5
add "## The golden suite, whole run

The nine cases against this build's \`vesk\`. Beside it: the same nine cases as
one GoogleTest suite (same sandbox homes, tool invocations and golden files;
serial), and \`golden_vesk --exact <case>\` as nine processes under \`ctest -j2\`.

| side | median ms | q1–q3 ms | ratio of ours | CPU ms (user+sys, mean, with the tool's processes) |
|---|---|---|---|---|
| golden_vesk (default threads) | $(ms "$g_ours") | | $(calc "$(cpu_of golden 0)*1000" 0) |
| GoogleTest suite, serial | $(ms "$g_gtest") | $r_gtest | $(calc "$(cpu_of golden 1)*1000" 0) |
| ctest -j2, nine processes | $(ms "$g_ctest") | $r_ctest | $(calc "$(cpu_of golden 2)*1000" 0) |
"

# ---- Parallel work -----------------------------------------------------------
rows=""
for kind in sleep spin; do
  measure "$kind" -N \
    -n "ours" "$bin/bench_${kind}_ours" \
    -n "GoogleTest" "$bin/bench_${kind}_gtest"
  a=$(times_of "$kind" 0); b=$(times_of "$kind" 1)
  r=$(calc "$(median_of "$a")/$(median_of "$b")")
  target_row "parallel work, $kind" "ours / GoogleTest" "$r" 0.55
  rows+="| 200 × 5 ms $kind | $(ms "$a") | $(ms "$b") | $r |
"
done
add "## Parallel work

200 tests that each sleep 5 ms, or burn 5 ms of their thread's CPU time; ours
with the default number of threads (one per logical processor).

| workload | ours median ms | ours q1–q3 ms | GoogleTest median ms | GoogleTest q1–q3 ms | ratio |
|---|---|---|---|---|---|
$rows"

# ---- Per-test overhead -------------------------------------------------------
measure overhead -N --output "$work/overhead.txt" \
  -n "ours, --test-threads 1" "$bin/bench_trivial10k_ours --test-threads 1" \
  -n "ours, default threads" "$bin/bench_trivial10k_ours" \
  -n "GoogleTest" "$bin/bench_trivial10k_gtest" \
  -n "floor: 10,000 std::thread create+join" "$bin/bench_thread_floor"
o_one=$(times_of overhead 0); o_def=$(times_of overhead 1)
o_gtest=$(times_of overhead 2); o_floor=$(times_of overhead 3)
floor_m=$(median_of "$o_floor")
r_one=$(calc "$(median_of "$o_one")/$floor_m")
r_def=$(calc "$(median_of "$o_def")/$floor_m")
target_row "per-test overhead" "--test-threads 1 / thread floor" "$r_one" 1.1
target_row "per-test overhead" "default threads / thread floor" "$r_def" 1.3
per_test() { calc "($(median_of "$1") - $(median_of "$o_gtest"))*1e6/10000" 1; }
cpu_ms() { calc "$(cpu_of overhead "$1")*1000" 0; }
add "## Per-test overhead

10,000 trivial tests, report written to a file. The floor is a program that
creates and joins 10,000 \`std::thread\`s one after the other: one thread per
test is part of the runner's design, so that is the least it can cost.

| side | median ms | q1–q3 ms | ratio to floor | ratio to GoogleTest | µs per test above GoogleTest | CPU ms (user+sys, mean) |
|---|---|---|---|---|---|---|
| ours, \`--test-threads 1\` | $(ms "$o_one") | $r_one | $(calc "$(median_of "$o_one")/$(median_of "$o_gtest")" 2) | $(per_test "$o_one") | $(cpu_ms 0) |
| ours, default threads | $(ms "$o_def") | $r_def | $(calc "$(median_of "$o_def")/$(median_of "$o_gtest")" 2) | $(per_test "$o_def") | $(cpu_ms 1) |
| GoogleTest | $(ms "$o_gtest") | $(calc "$(median_of "$o_gtest")/$floor_m") | 1 | | $(cpu_ms 2) |
| floor | $(ms "$o_floor") | 1 | | | $(cpu_ms 3) |
"

# ---- Listing -----------------------------------------------------------------
measure listing -N \
  -n "ours 10,000" "$bin/bench_trivial10k_ours --list" \
  -n "GoogleTest 10,000" "$bin/bench_trivial10k_gtest --gtest_list_tests" \
  -n "ours 100,000" "$bin/bench_trivial100k_ours --list" \
  -n "GoogleTest 100,000" "$bin/bench_trivial100k_gtest --gtest_list_tests"
l_o10=$(times_of listing 0); l_g10=$(times_of listing 1)
l_o100=$(times_of listing 2); l_g100=$(times_of listing 3)
r_l10=$(calc "$(median_of "$l_o10")/$(median_of "$l_g10")")
r_l100=$(calc "$(median_of "$l_o100")/$(median_of "$l_g100")")
r_lin=$(calc "$(median_of "$l_o100")/$(median_of "$l_o10")" 2)
target_row "listing 10,000" "ours / GoogleTest" "$r_l10" 1.0
target_row "listing 100,000" "ours / GoogleTest" "$r_l100" 0.6
target_row "listing, linearity" "ours 100,000 / ours 10,000" "$r_lin" 11
add "## Listing

\`--list\` beside \`--gtest_list_tests\`, the whole process, output to /dev/null.

| tests | ours median ms | ours q1–q3 ms | GoogleTest median ms | GoogleTest q1–q3 ms | ratio |
|---|---|---|---|---|---|
| 10,000 | $(ms "$l_o10") | $(ms "$l_g10") | $r_l10 |
| 100,000 | $(ms "$l_o100") | $(ms "$l_g100") | $r_l100 |

100,000 tests cost $r_lin times 10,000 (linear would be 10).
"

# ---- Capture -----------------------------------------------------------------
measure capture -N \
  -n "ours, captured" "$bin/bench_capture_ours" \
  -n "floor: appended to memory" "$bin/bench_memory_floor" \
  -n "ours, --no-capture" "$bin/bench_capture_ours --no-capture" \
  -n "floor: std::cout to /dev/null" "$bin/bench_cout_floor"
c_ours=$(times_of capture 0); c_mem=$(times_of capture 1)
c_nocap=$(times_of capture 2); c_null=$(times_of capture 3)
mibs() { calc "200/$(median_of "$1")" 0; }
r_cap=$(calc "$(median_of "$c_mem")/$(median_of "$c_ours")")
target_row "capture" "throughput ours / in-memory floor" "$r_cap" 0.8 min
# The captured bytes in KiB, as /usr/bin/time reports the peak.
c_kib=$((200 * 1024))
m_cap=$(peak_rss capture "$bin/bench_capture_ours")
m_memfloor=$(peak_rss memory_floor "$bin/bench_memory_floor")
r_mcap=$(calc "$m_cap/$c_kib")
target_row "capture memory" "peak RSS / captured bytes" "$r_mcap" 1.15
add "## Capture

One test writes 200 MiB through \`std::cout\` in 4 KiB pieces. Captured by the
runner, beside a bare program appending the same pieces to a list of 1 MiB
blocks in memory (what capture has to do at the least), and beside the same
writes going to /dev/null, captured by nobody.

| side | median ms | q1–q3 ms | MiB/s | throughput ratio to the in-memory floor |
|---|---|---|---|---|
| ours, captured | $(ms "$c_ours") | $(mibs "$c_ours") | $r_cap |
| floor: appended to memory | $(ms "$c_mem") | $(mibs "$c_mem") | 1 |
| ours, \`--no-capture\` (to /dev/null) | $(ms "$c_nocap") | $(mibs "$c_nocap") | $(calc "$(median_of "$c_mem")/$(median_of "$c_nocap")") |
| floor: std::cout to /dev/null | $(ms "$c_null") | $(mibs "$c_null") | $(calc "$(median_of "$c_mem")/$(median_of "$c_null")") |

Peak resident set (\`/usr/bin/time -f %M\`, median of $((rounds * runs)) runs)
beside the 200 MiB ($c_kib KiB) captured:

| side | peak RSS KiB | ratio to the captured bytes |
|---|---|---|
| ours, captured | $m_cap | $r_mcap |
| floor: appended to memory | $m_memfloor | $(calc "$m_memfloor/$c_kib") |
"

# ---- Report formats ----------------------------------------------------------
measure formats -N --output "$work/formats.txt" \
  -n "pretty" "$bin/bench_trivial10k_ours" \
  -n "json" "$bin/bench_trivial10k_ours -Z unstable-options --format json" \
  -n "junit" "$bin/bench_trivial10k_ours -Z unstable-options --format junit"
f_pretty=$(times_of formats 0); f_json=$(times_of formats 1); f_junit=$(times_of formats 2)
r_json=$(calc "$(median_of "$f_json")/$(median_of "$f_pretty")")
r_junit=$(calc "$(median_of "$f_junit")/$(median_of "$f_pretty")")
target_row "reports" "json / pretty" "$r_json" 1.2
target_row "reports" "junit / pretty" "$r_junit" 1.2
add "## Report formats

10,000 trivial tests, default threads, report written to a file.

| format | median ms | q1–q3 ms | ratio to pretty |
|---|---|---|---|
| pretty | $(ms "$f_pretty") | 1 |
| json | $(ms "$f_json") | $r_json |
| junit | $(ms "$f_junit") | $r_junit |
"

# ---- Memory ------------------------------------------------------------------
m_ours=$(peak_rss ours "$bin/bench_trivial10k_ours")
m_gtest=$(peak_rss gtest "$bin/bench_trivial10k_gtest")
r_mem=$(calc "$m_ours/$m_gtest")
target_row "memory" "peak RSS ours / GoogleTest" "$r_mem" 1.2
add "## Memory

Peak resident set of the 10,000-test run (\`/usr/bin/time -f %M\`, median of
$((rounds * runs)) runs).

| side | peak RSS KiB | ratio |
|---|---|---|
| ours, default threads | $m_ours | $r_mem |
| GoogleTest | $m_gtest | 1 |
"

# ---- vesk delivery -----------------------------------------------------------
say "vesk delivery, in process"
# Repetitions of the two in random interleaved order: the latency of fsync
# drifts with whatever else the disk is doing. Aggregates need two at least.
repetitions=$((rounds * runs > 1 ? rounds * runs : 2))
"$bin/bench_vesk_delivery" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json \
  >"$work/delivery.gbench.json"
# gstat NAME AGGREGATE [FIELD]: the aggregate's real (or FIELD) time in µs.
gstat() {
  jq -r --arg n "$1" --arg a "$2" --arg f "${3:-real_time}" '.benchmarks[]
    | select(.run_name == $n and .aggregate_name == $a) | .[$f]' \
    "$work/delivery.gbench.json"
}
d_floor=$(gstat BM_DeliveryFloor/real_time median)
d_lib=$(gstat BM_DeliveryLibrary/real_time median)
r_lib=$(calc "$d_lib/$d_floor")
target_row "vesk delivery" "library / floor" "$r_lib" 1.2

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export ZIV_HOME=$home/.ziv
"$build/vesk" setup recvr 2>/dev/null
# Without a shell, so nothing needs subtracting; hyperfine gives the command
# no input, so each run delivers an empty message.
measure process -N \
  -n "vesk deliver" "$build/vesk deliver recvr senderid" \
  -n "/bin/true" "/bin/true"
p_vesk=$(times_of process 0); p_true=$(times_of process 1)
p_allow=$(calc "$(median_of "$p_true")*1e6 + $d_floor" 1)
r_proc=$(calc "$(median_of "$p_vesk")*1e6/$p_allow")
target_row "vesk deliver process" "process / (floor + spawn)" "$r_proc" 1.2
add "## vesk delivery

In process (Google Benchmark, $repetitions repetitions in random
interleaved order, medians): durable
delivery of a 12-byte message through \`Perch::deliver\`, beside the bare floor
of the same protocol writing the same bytes (create in tmp/, write, fsync,
rename into new/, fsync of new/), in one directory under \`\$TMPDIR\`
($(stat -f -c %T "$(dirname "$home")")).

| side | median µs per delivery | stddev µs | deliveries/s | ratio | CPU µs per delivery (median) |
|---|---|---|---|---|---|
| library | $(calc "$d_lib" 1) | $(calc "$(gstat BM_DeliveryLibrary/real_time stddev)" 1) | $(calc "1e6/$d_lib" 0) | $r_lib | $(calc "$(gstat BM_DeliveryLibrary/real_time median cpu_time)" 1) |
| floor | $(calc "$d_floor" 1) | $(calc "$(gstat BM_DeliveryFloor/real_time stddev)" 1) | $(calc "1e6/$d_floor" 0) | 1 | $(calc "$(gstat BM_DeliveryFloor/real_time median cpu_time)" 1) |

One process (hyperfine): \`vesk deliver\` of an empty message beside one
\`/bin/true\` spawn; the allowance is floor + spawn = $(calc "$p_allow/1000" 2) ms.

| side | median ms | q1–q3 ms | ratio to floor + spawn |
|---|---|---|---|
| vesk deliver | $(ms "$p_vesk") | $r_proc |
| /bin/true | $(ms "$p_true") | |
"

# ---- Compile time ------------------------------------------------------------
# The build's own command for each file (flags, include paths), run as is.
compile_command() {
  jq -r --arg f "$root/bench/$1" \
    '.[] | select(.file == $f) | "cd \(.directory) && \(.command)"' \
    "$build/compile_commands.json"
}
measure compile \
  -n "ours" "$(compile_command compile_checks_ours.cc)" \
  -n "GoogleTest" "$(compile_command compile_checks_gtest.cc)"
k_ours=$(times_of compile 0); k_gtest=$(times_of compile 1)
r_kcpu=$(calc "$(cpu_of compile 0)/$(cpu_of compile 1)")
target_row "compile time" "CPU ours / GoogleTest, one file of 52 checks" "$r_kcpu" 1.0
add "## Compile time

One test file of 11 tests and 52 checks (integers, text, a tolerance, a
vector, an optional, an expression, exceptions), written with the runner
(\`bench/compile_checks_ours.cc\`) and with GoogleTest
(\`bench/compile_checks_gtest.cc\`), each compiled by the build's own command.
CPU time is the verdict: it does not count waiting for the other work on the
machine.

| side | median ms | q1–q3 ms | CPU ms (user+sys, mean) |
|---|---|---|---|
| ours | $(ms "$k_ours") | $(calc "$(cpu_of compile 0)*1000" 0) |
| GoogleTest | $(ms "$k_gtest") | $(calc "$(cpu_of compile 1)*1000" 0) |
"

# ---- RESULTS.md --------------------------------------------------------------
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
{
  echo "# Benchmark results"
  echo
  if [[ $quiet != yes ]]; then
    echo "**The machine was busy: its load average stayed at or above $load_limit"
    echo "for ${load_wait} s before the start (then $load_at_start), so these figures"
    echo "carry other work's delays and the summary gives no verdicts.**"
    echo
  fi
  echo "Written by \`make bench\` (\`bench/run.sh\`) on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo "Absolute times depend on the machine; the ratios are the result."
  echo
  echo "| machine | |"
  echo "|---|---|"
  echo "| CPU | ${cpu:-unknown} |"
  echo "| logical processors | $(nproc) |"
  echo "| kernel | $(uname -sr) |"
  echo "| memory | $(free -m | awk '/^Mem:/ { print $2 " MiB" }') |"
  echo "| compiler | $(c++ --version | head -1) |"
  echo "| build | $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt") |"
  echo "| load average (1, 5, 15 min) at the start | $load_at_start (waited ${waited} s for one below $load_limit) |"
  echo "| load average at the end | $(cut -d' ' -f1-3 /proc/loadavg) |"
  echo
  echo "Whole processes: hyperfine, $rounds rounds of $runs runs (one warm-up each);"
  echo "median and interquartile range over all runs. Ratios are of medians."
  echo "A load average well above the number of logical processors means other"
  echo "work shared the machine: wall times then carry its scheduling delays."
  echo
  echo "## Summary"
  echo
  echo "| benchmark | ratio of | measured | target | verdict |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${summary[@]}"
  echo
  printf '%s\n' "${tables[@]}"
  if [[ -f $root/bench/limits.md ]]; then
    cat "$root/bench/limits.md"
  fi
} >"$results"
say "wrote $results"
