// Faults injected from outside, one row each: a closed or full standard
// output, a log file that cannot be created or written, a tool that dies by a
// signal, floods both streams or writes invalid UTF-8, thread creation
// refused by the process limit, a fail-fast run that abandons a test holding
// a tool and a scratch directory, and a FIFO or a damaged file as the
// terminal description. Each row is a bash script run in a fresh
// scratch directory ($WORK) with $FIXTURE (the exec fixture), $ABANDON (the
// abandon fixture) and $SUITE (the golden suite) set; `tool BODY` points
// VESK_BINARY at a fake tool.
//
// The 60-second warning is proven with an injected clock rather than by
// waiting: ExecuteRun.WarnsOnceAfterSixtySecondsWithInjectedClock in
// runner/run/execute_test.cc.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/e2e/e2e_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs before every row. SIGPIPE must reach the runner with its default
// action, or a closed pipe would prove nothing about death by signal.
constexpr std::string_view kPrelude = R"(
set -u
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
if (( (16#$ignored & 0x1000) != 0 )); then
  echo 'SIGPIPE is ignored by the test' >&2; exit 3
fi
WORK=$(mktemp -d) || exit 3
trap 'rm -rf "$WORK"' EXIT
tool() {
  printf '#!/bin/bash\n%s\n' "$1" > "$WORK/tool" && chmod +x "$WORK/tool"
  export VESK_BINARY="$WORK/tool"
}
invalid_utf8_tool() { tool 'printf "bad \377\376 bytes\n" >&2; exit 2'; }
# `report FORMAT CHECK...`: the unknown_cmd case with a machine-readable
# report, which CHECK must accept; then the report on standard output.
report() {
  GOLDEN_ALLOW_UNSTABLE=1 "$SUITE" unknown_cmd -Zunstable-options \
    --format "$1" > "$WORK/report"
  local status=$?
  "${@:2}" "$WORK/report" > /dev/null || { echo "no valid $1" >&2; exit 4; }
  cat "$WORK/report"
  return $status
}
)";

// Status 77 from a row's script: the fault cannot be set up here.
constexpr int kCannotSetUp = 77;

struct FaultCase {
  const char* name;
  const char* script;
  int status;
  const char* stdout_has;    // empty: no check
  const char* stdout_lacks;  // empty: no check
  const char* stderr_has;    // empty: no check
  // Peak resident size of the largest child process; 0: no check. Not
  // checked under sanitizers, whose shadow memory dwarfs it.
  long long max_child_mib = 0;
};

constexpr FaultCase kCases[] = {
    {"StdoutIsDevFull", R"("$FIXTURE" pass_plain > /dev/full)", 101, "", "",
     "error: storage full (os error 28)"},
    // Both ends of a FIFO opened, then the reading end closed: every write
    // finds no reader, without a race against a reader that exits.
    {"StdoutIsPipeWithoutReader", R"(
mkfifo "$WORK/pipe" && exec 3<> "$WORK/pipe" 4> "$WORK/pipe" 3<&- || exit 3
"$FIXTURE" pass_plain print_cout >&4)",
     101, "", "", "error: broken pipe (os error 32)"},
    {"LogFileCannotBeCreated",
     R"("$FIXTURE" pass_plain --logfile "$WORK/missing/run.log")", 101, "",
     "test pass_plain", "error: not found (os error 2)"},
    // The first log line fails; it is written before the result is shown,
    // so the run ends there.
    {"LogFileWritesFail",
     R"("$FIXTURE" pass_plain print_cout --test-threads 1 --logfile /dev/full)",
     101, "running 2 tests\n", "test pass_plain ... ok",
     "error: storage full (os error 28)"},
    {"ToolKilledBySignal", R"(tool 'kill -KILL $$'; "$SUITE" session_resume)",
     101,
     "exit code mismatch for session_resume_empty\n  left: -1\n right: 0\n", "",
     ""},
    {"ToolFloodsBothStreams", R"(
tool 'head -c 52428800 /dev/zero & head -c 52428800 /dev/zero >&2; wait'
"$SUITE" session_resume)",
     0, "test result: ok. 1 passed;", "", "",
     // 100 MiB of output: held once, plus what the buffers grow by.
     300},
    {"ToolWritesInvalidUtf8", R"(invalid_utf8_tool; "$SUITE" unknown_cmd)", 101,
     "got: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\n", "", ""},
    {"ToolWritesInvalidUtf8JsonReport",
     R"(invalid_utf8_tool; report json jq -c .)", 101,
     "got: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\\n", "", ""},
    {"ToolWritesInvalidUtf8JunitReport",
     R"(invalid_utf8_tool; report junit xmllint --noout)", 101,
     "got: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes]]>", "", ""},
    // The limit counts every process of the user, so with a limit of one no
    // thread can start. Root is exempt from it: drop to nobody first. The
    // address sanitizer's leak check needs a thread of its own at exit.
    {"ThreadCreationRefused", R"(
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
run=(bash -c 'ulimit -u 1 && exec "$@"' limited)
if (( EUID == 0 )); then
  drop=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${drop[@]}" test -x "$FIXTURE" || { echo 'nobody cannot run it' >&2; exit 77; }
  run=("${drop[@]}" "${run[@]}")
fi
cd / && "${run[@]}" "$FIXTURE" pass_plain print_cout --test-threads 2)",
     0, "test pass_plain ... ok\ntest print_cout ... ok\n", "", ""},
    // The abandoned test's tool must be ended and its scratch directory
    // removed before the runner exits.
    {"FailFastLeavesNothingBehind", R"(
mkdir "$WORK/tmp" || exit 3
TMPDIR="$WORK/tmp" ABANDON_PID_FILE="$WORK/pid" GOLDEN_ALLOW_UNSTABLE=1 \
  "$ABANDON" -Zunstable-options --fail-fast --test-threads 2
status=$?
pid=$(cat "$WORK/pid") || exit 3
if kill -0 "$pid" 2> /dev/null; then
  kill -KILL "$pid"; echo "LEFT: tool $pid still running"
fi
left=$(ls -A "$WORK/tmp")
[[ -z $left ]] || echo "LEFT: $left"
echo checked
exit $status)",
     101, "test b_fail_when_held ... FAILED\n", "LEFT", ""},
};

// A FIFO, or a damaged copy of xterm-256color's description (its extended
// section cut short, which ncurses refuses), as the description of $TERM:
// the runner must neither wait on the FIFO nor write colour from the
// damaged file.
constexpr std::string_view kFifoTerm = R"(
mkdir -p "$WORK/x" && mkfifo "$WORK/x/xfifo" || exit 3
export TERMINFO="$WORK" TERM=xfifo
)";
constexpr std::string_view kDamagedTerm = R"(
mkdir -p "$WORK/x" || exit 3
for d in /lib/terminfo /usr/share/terminfo; do
  if [[ -f $d/x/xterm-256color ]]; then
    head -c -5 "$d/x/xterm-256color" > "$WORK/x/xdamaged" || exit 3
    break
  fi
done
[[ -f $WORK/x/xdamaged ]] || { echo 'no xterm-256color description' >&2; exit 77; }
export TERMINFO="$WORK" TERM=xdamaged
)";

// Peak resident size of the largest child waited for so far, in bytes.
long long peak_child_bytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

struct TermCase {
  const char* name;
  std::string_view setup;
  const char* args;
  const char* stdout_has;
};

// Before the FIFO was refused, each of these hung for ever.
constexpr TermCase kTermCases[] = {
    {"FifoRun", kFifoTerm, "pass_plain --color always",
     "test pass_plain ... ok\n"},
    {"FifoRunNoColour", kFifoTerm, "pass_plain --color never",
     "test pass_plain ... ok\n"},
    {"FifoList", kFifoTerm, "--list --color always", "pass_plain: test\n"},
    {"FifoHelp", kFifoTerm, "--help --color always", "--list"},
    {"DamagedRun", kDamagedTerm, "pass_plain --color always",
     "test pass_plain ... ok\n"},
    {"DamagedList", kDamagedTerm, "--list --color always",
     "pass_plain: test\n"},
};

void PrintTo(const TermCase& c, std::ostream* out) {
  *out << c.name;
}

class TermDescriptionFault : public testing::TestWithParam<TermCase> {};

TEST_P(TermDescriptionFault, EndsWellWithoutColourBytes) {
  const TermCase& c = GetParam();
  const e2e::ProgramRun result = e2e::run_clean(
      "bash",
      {"-c",
       std::string(kPrelude) + std::string(c.setup) + "\"$FIXTURE\" " + c.args},
      {{"FIXTURE", FAULTS_EXEC_FIXTURE}, {"SUITE", FAULTS_GOLDEN_SUITE}},
      {"VESK_BINARY"});
  if (result.status == kCannotSetUp) {
    GTEST_SKIP() << result.err;
  }
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(c.stdout_has), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, TermDescriptionFault,
                         testing::ValuesIn(kTermCases),
                         [](const testing::TestParamInfo<TermCase>& row) {
                           return std::string(row.param.name);
                         });

TEST_P(FaultTest, EndsWithTheRequiredOutcome) {
  const FaultCase& c = GetParam();
  const e2e::ProgramRun result =
      e2e::run_clean("bash", {"-c", std::string(kPrelude) + c.script},
                     {{"FIXTURE", FAULTS_EXEC_FIXTURE},
                      {"SUITE", FAULTS_GOLDEN_SUITE},
                      {"ABANDON", FAULTS_ABANDON_FIXTURE}},
                     {"VESK_BINARY"});
  if (result.status == kCannotSetUp) {
    GTEST_SKIP() << result.err;
  }

  EXPECT_EQ(result.status, c.status) << result.err;
  const std::string_view out = result.out;
  const std::string_view err = result.err;
  if (*c.stdout_has != '\0') {
    EXPECT_NE(out.find(c.stdout_has), out.npos) << out;
  }
  if (*c.stdout_lacks != '\0') {
    EXPECT_EQ(out.find(c.stdout_lacks), out.npos) << out;
  }
  if (*c.stderr_has != '\0') {
    EXPECT_NE(err.find(c.stderr_has), err.npos) << err;
    // One diagnostic, on its own line at the end.
    EXPECT_EQ(err.find("error: "), err.rfind("error: ")) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
  }
  if (c.max_child_mib != 0 && !kSanitized) {
    EXPECT_LT(peak_child_bytes(), c.max_child_mib << 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
