/*
 * Starts an executable through platform::run_process() in a controlled environment and turns what
 * it printed into text that can be compared. A test takes the ProgramRun from run_clean() and
 * passes its output through scrub() when it holds thread ids or durations, or through reported()
 * when only the test names matter. The functions share no changing state.
 */
#include "tests/e2e/e2e_support.h"

#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "runner/variables.h"

namespace e2e {

ProgramRun run_clean(std::string_view program,
                     const std::vector<std::string>& args, const Env& env,
                     const std::vector<std::string>& unset) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = args;
  // The runner's variables; a test gives the ones it needs.
  spec.env_removals.assign(std::begin(runner::kRunnerVariables),
                           std::end(runner::kRunnerVariables));
  spec.env_removals.insert(spec.env_removals.end(), unset.begin(), unset.end());
  spec.env_additions = env;
  platform::ProcessResult result;
  platform::OsError error;
  // A fatal ASSERT can't be used in a function that returns a value, so after a failed start the
  // function goes on and returns.
  EXPECT_TRUE(platform::run_process(spec, &result, &error))
      << program << ": " << error.message;
  return {result.exit_code, std::move(result.stdout_bytes),
          std::move(result.stderr_bytes)};
}

std::string scrub(std::string_view text, Varying what) {
  struct Rule {
    std::regex pattern;
    const char* mark;
  };
  // Matching the words after the number leaves other numbers in parentheses as they are.
  static const Rule kThreadId = {std::regex(R"(\(\d+\) panicked at )"),
                                 "({id}) panicked at "};
  static const Rule kDurations[] = {
      {std::regex(R"(finished in \d+\.\d\ds)"), "finished in {t}s"},
      {std::regex(R"( <\d+\.\d{3}s>)"), " <{t}s>"},
      {std::regex(R"("exec_time": \d+(\.\d+)?)"), "\"exec_time\": {t}"},
      {std::regex(R"( time="\d+(\.\d+)?")"), " time=\"{t}\""},
  };
  std::string scrubbed =
      std::regex_replace(std::string(text), kThreadId.pattern, kThreadId.mark);
  if (what == Varying::ThreadIds) return scrubbed;
  for (const Rule& rule : kDurations)
    scrubbed = std::regex_replace(scrubbed, rule.pattern, rule.mark);
  return scrubbed;
}

std::vector<std::string> reported(const std::string& out) {
  std::vector<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The summary line also begins with "test ", so it has to be left out by its longer prefix.
    if (!line.starts_with("test ") || line.starts_with("test result:")) {
      continue;
    }
    // In "test a ... ok" the name starts at 5 and the next space is at 6, so one character is
    // taken.
    names.push_back(line.substr(5, line.find(' ', 5) - 5));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
