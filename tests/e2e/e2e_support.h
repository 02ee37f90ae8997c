// Shared by the end-to-end tests: running a built executable with exactly the
// runner variables a test gives, what it printed and returned, and the one way
// their outputs are made comparable from run to run.
#ifndef TESTS_E2E_E2E_SUPPORT_H_
#define TESTS_E2E_E2E_SUPPORT_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Variables set for one run, in order.
using Env = std::vector<std::pair<std::string, std::string>>;

struct ProgramRun {
  int status = -1;  // -1 when a signal ended the program
  std::string out;
  std::string err;
};

// `head` followed by `tail`.
template <typename T>
std::vector<T> joined(std::vector<T> head, const std::vector<T>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Runs `program` with `args`: the runner's variables that would change its
// output are removed from the inherited environment, and those named in
// `unset`, then `env` is set. A failure to start fails the current test.
ProgramRun run_clean(std::string_view program,
                     const std::vector<std::string>& args, const Env& env = {},
                     const std::vector<std::string>& unset = {});

// What scrub() replaces.
enum class Varying {
  // Only thread ids, for outputs whose durations are fixed (an untimed JUnit
  // report says time="0", and a test may check that).
  ThreadIds,
  ThreadIdsAndDurations,
};

// `text` with what varies from run to run replaced by fixed marks, so a test
// compares whole outputs: thread ids become "({id}) panicked at " and every
// duration's number becomes "{t}" ("finished in {t}s", " <{t}s>",
// "\"exec_time\": {t}", " time=\"{t}\"").
std::string scrub(std::string_view text,
                  Varying what = Varying::ThreadIdsAndDurations);

// The names of the "test {name} ... {verdict}" lines of a pretty report,
// sorted.
std::vector<std::string> reported(const std::string& out);

}  // namespace e2e

#endif  // TESTS_E2E_E2E_SUPPORT_H_
