// Where the golden suite's cases and checks stand in tests/golden_vesk.cc:
// the name span of every catalogue entry and the position every check
// reports. Both are part of the suite's output, so the file is laid out to
// match them; the suite takes its positions from here, and
// tests/golden_positions_test.cc reads the file to prove each one.
#ifndef TESTS_GOLDEN_POSITIONS_H_
#define TESTS_GOLDEN_POSITIONS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace golden {

// The suite's source, relative to the project root: the file the catalogue
// and every check position name. The build spells it with the platform's
// separator (GOLDEN_SOURCE_PATH, tests/CMakeLists.txt).
inline constexpr std::string_view kSuiteSource = GOLDEN_SOURCE_PATH;

// A case's test name and where it stands: the span runs from `column` to
// `column` plus the name's length on `line`.
struct CaseSpan {
  std::string_view name;
  std::uint32_t line;
  std::uint32_t column;
};

// The catalogue, in catalogue order (by name).
inline constexpr CaseSpan kCaseSpans[] = {
    {"golden_cleanup_session_empty", 161, 4},
    {"golden_deliver", 219, 4},
    {"golden_deliver_no_target", 265, 4},
    {"golden_list_empty", 88, 4},
    {"golden_session_resume_empty", 176, 4},
    {"golden_setup", 195, 4},
    {"golden_stop_all", 296, 4},
    {"golden_stop_nonexistent", 139, 4},
    {"golden_unknown_cmd", 113, 4},
};

// The span of the case called `name`; naming no case does not compile.
consteval const CaseSpan& case_span(std::string_view name) {
  for (const CaseSpan& span : kCaseSpans) {
    if (span.name == name) return span;
  }
  throw "no case of that name";
}

// Every place a case can fail: the shared operations first, then each
// case's checks in the order it applies them.
enum class Check : std::size_t {
  SandboxDir,
  SandboxRivedo,
  SandboxSettings,
  ExitCodeRead,
  ExitCodeParse,
  StdoutRead,
  ListEmptyRun,
  ListEmptyExit,
  ListEmptyStdout,
  ListEmptyHint,
  UnknownCmdRun,
  UnknownCmdExit,
  UnknownCmdFoobar,
  UnknownCmdUsage,
  StopNonexistentRun,
  StopNonexistentExit,
  StopNonexistentMarker,
  CleanupSessionRun,
  CleanupSessionExit,
  SessionResumeRun,
  SessionResumeExit,
  SetupRun,
  SetupExit,
  SetupMarker,
  SetupReadyPath,
  DeliverSetupRun,
  DeliverRun,
  DeliverExit,
  DeliverMarker,
  DeliverNoTargetRun,
  DeliverNoTargetExit,
  DeliverNoTargetMarker,
  StopAllRun,
  StopAllExit,
};

// Where a check stands: the line and column at which `call` (the call that
// fails there) begins. `tag` is the enumerator's name as the suite spells it
// in `at(Check::{tag})`.
struct CheckPosition {
  Check check;
  std::string_view tag;
  std::uint32_t line;
  std::uint32_t column;
  std::string_view call;
};

// In the order of `Check`.
inline constexpr CheckPosition kCheckPositions[] = {
    {Check::SandboxDir, "SandboxDir", 33, 35, "expect_ok("},
    {Check::SandboxRivedo, "SandboxRivedo", 35, 42, "create_rivedo("},
    {Check::SandboxSettings, "SandboxSettings", 46, 65, "expect_ok("},
    {Check::ExitCodeRead, "ExitCodeRead", 70, 29, "read_golden_text("},
    {Check::ExitCodeParse, "ExitCodeParse", 71, 28, "parse_exit_code("},
    {Check::StdoutRead, "StdoutRead", 78, 29, "read_golden_file("},
    {Check::ListEmptyRun, "ListEmptyRun", 93, 10, "expect_ok("},
    {Check::ListEmptyExit, "ListEmptyExit", 95, 5, "check_eq("},
    {Check::ListEmptyStdout, "ListEmptyStdout", 101, 5, "check_eq_bytes("},
    {Check::ListEmptyHint, "ListEmptyHint", 105, 5, "check_stderr_contains("},
    {Check::UnknownCmdRun, "UnknownCmdRun", 118, 10, "expect_ok("},
    {Check::UnknownCmdExit, "UnknownCmdExit", 120, 5, "check_eq("},
    {Check::UnknownCmdFoobar, "UnknownCmdFoobar", 126, 5,
     "check_stderr_contains("},
    {Check::UnknownCmdUsage, "UnknownCmdUsage", 131, 5,
     "check_stderr_contains("},
    {Check::StopNonexistentRun, "StopNonexistentRun", 145, 10, "expect_ok("},
    {Check::StopNonexistentExit, "StopNonexistentExit", 147, 5, "check_eq("},
    {Check::StopNonexistentMarker, "StopNonexistentMarker", 153, 5,
     "check_stderr_contains("},
    {Check::CleanupSessionRun, "CleanupSessionRun", 166, 10, "expect_ok("},
    {Check::CleanupSessionExit, "CleanupSessionExit", 168, 5, "check_eq("},
    {Check::SessionResumeRun, "SessionResumeRun", 181, 10, "expect_ok("},
    {Check::SessionResumeExit, "SessionResumeExit", 183, 5, "check_eq("},
    {Check::SetupRun, "SetupRun", 201, 10, "expect_ok("},
    {Check::SetupExit, "SetupExit", 203, 5, "check_eq("},
    {Check::SetupMarker, "SetupMarker", 209, 5, "check_stderr_contains("},
    {Check::SetupReadyPath, "SetupReadyPath", 215, 5, "check("},
    {Check::DeliverSetupRun, "DeliverSetupRun", 226, 10, "expect_ok("},
    {Check::DeliverRun, "DeliverRun", 242, 10, "expect_ok("},
    {Check::DeliverExit, "DeliverExit", 244, 5, "check_eq("},
    {Check::DeliverMarker, "DeliverMarker", 250, 5, "check_stderr_contains("},
    {Check::DeliverNoTargetRun, "DeliverNoTargetRun", 280, 10, "expect_ok("},
    {Check::DeliverNoTargetExit, "DeliverNoTargetExit", 282, 5, "check_eq("},
    {Check::DeliverNoTargetMarker, "DeliverNoTargetMarker", 288, 5,
     "check_stderr_contains("},
    {Check::StopAllRun, "StopAllRun", 302, 10, "expect_ok("},
    {Check::StopAllExit, "StopAllExit", 304, 5, "check_eq("},
};

// The position of `check`.
constexpr const CheckPosition& check_position(Check check) {
  return kCheckPositions[static_cast<std::size_t>(check)];
}

// Every enumerator has its row, at its own index.
constexpr bool rows_follow_the_enumeration() {
  std::size_t index = 0;
  for (const CheckPosition& row : kCheckPositions) {
    if (static_cast<std::size_t>(row.check) != index++) return false;
  }
  return index == static_cast<std::size_t>(Check::StopAllExit) + 1;
}
static_assert(rows_follow_the_enumeration());

}  // namespace golden

#endif  // TESTS_GOLDEN_POSITIONS_H_
