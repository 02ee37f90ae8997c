// Stress from outside: the run loop on 10,000 tests that fail, print and start
// threads (meant for the tsan preset, where a race would be reported), and
// vesk under 16 concurrent deliverers while its listener is stopped, killed
// and restarted.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // an unfinished last line
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// ---- The run loop -----------------------------------------------------------

constexpr std::size_t kTests = 10000;

std::string test_name(std::size_t n) {
  std::string digits = std::to_string(n);
  return "t" + std::string(5 - digits.size(), '0') + digits;
}

// The rules of tests/fixtures/stress_fixture.cc.
struct Expected {
  std::string event;
  std::string output;  // JSON-escaped
};
Expected expected_for(std::size_t n) {
  if (n % 97 == 13) return {"ignored", ""};
  std::string output;
  if (n % 5 == 1) output += "out " + test_name(n) + "\\n";
  if (n % 11 == 4) output += "thread " + test_name(n) + "\\n";
  return {n % 7 == 3 ? "failed" : "ok", output};
}

TEST(RunLoopStress, EveryTestIsReportedOnceWithItsOwnOutput) {
  // The log goes to standard error after a separator, so the runner's own
  // standard error (and any sanitizer report) stays apart.
  const e2e::ProgramRun result =
      e2e::run_clean("bash", {"-c", R"(
WORK=$(mktemp -d) || exit 3
trap 'rm -rf "$WORK"' EXIT
GOLDEN_ALLOW_UNSTABLE=1 "$FIXTURE" -Zunstable-options --format json \
  --show-output --test-threads 8 --logfile "$WORK/log"
status=$?
printf '\n--- log\n' >&2
cat "$WORK/log" >&2
exit $status)"},
                     {{"FIXTURE", STRESS_RUNNER_FIXTURE}});
  EXPECT_EQ(result.status, 101);

  const std::size_t separator = result.err.find("\n--- log\n");
  ASSERT_NE(separator, std::string::npos) << result.err;
  EXPECT_EQ(result.err.substr(0, separator),
            "warning: `--logfile` is deprecated");
  const std::string log = result.err.substr(separator + 9);

  std::map<std::string, Expected> expected;
  std::size_t passed = 0, failed = 0, ignored = 0;
  for (std::size_t n = 0; n < kTests; ++n) {
    Expected e = expected_for(n);
    passed += e.event == "ok";
    failed += e.event == "failed";
    ignored += e.event == "ignored";
    expected.emplace(test_name(n), std::move(e));
  }
  ASSERT_EQ(passed + failed + ignored, kTests);

  // JSON: one started event and one result per test, with its own output.
  static const std::regex kStarted(
      R"re(\{ "type": "test", "event": "started", "name": "(t\d{5})" \})re");
  static const std::regex kResult(
      R"re(\{ "type": "test", "name": "(t\d{5})", "event": "(\w+)")re"
      R"re((?:, "stdout": "([^"]*)")? \})re");
  const std::vector<std::string_view> json = lines_of(result.out);
  ASSERT_GE(json.size(), 2U);
  EXPECT_EQ(json.front(),
            R"({ "type": "suite", "event": "started", "test_count": 10000 })");
  EXPECT_NE(json.back().find(R"({ "type": "suite", "event": "failed", )"
                             R"("passed": )" +
                             std::to_string(passed) + R"(, "failed": )" +
                             std::to_string(failed) + R"(, "ignored": )" +
                             std::to_string(ignored) +
                             R"(, "measured": 0, "filtered_out": 0, )"),
            std::string_view::npos)
      << json.back();
  std::set<std::string> started;
  std::set<std::string> reported;
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    const std::string line(json[i]);
    std::smatch m;
    if (std::regex_match(line, m, kStarted)) {
      EXPECT_TRUE(started.insert(m[1]).second) << "started twice: " << line;
      continue;
    }
    ASSERT_TRUE(std::regex_match(line, m, kResult)) << line;
    const std::string name = m[1];
    EXPECT_TRUE(started.count(name)) << "result before start: " << line;
    EXPECT_TRUE(reported.insert(name).second) << "reported twice: " << line;
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << line;
    EXPECT_EQ(m[2], it->second.event) << line;
    EXPECT_EQ(m[3], it->second.output) << line;
  }
  EXPECT_EQ(started.size(), kTests);
  EXPECT_EQ(reported.size(), kTests);

  // The run log: one line per test, in the order the results came.
  std::set<std::string> logged;
  const std::vector<std::string_view> log_lines = lines_of(log);
  EXPECT_EQ(log_lines.size(), kTests);
  for (const std::string_view line : log_lines) {
    const std::size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string_view::npos) << line;
    const std::string name(line.substr(blank + 1));
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << line;
    EXPECT_EQ(line.substr(0, blank), it->second.event) << line;
    EXPECT_TRUE(logged.insert(name).second) << "logged twice: " << line;
  }
}

// ---- vesk
// ---------------------------------------------------------------------

constexpr int kDeliverers = 16;
constexpr int kMessagesEach = 12;

std::string sender_of(int d) {
  return "s" + std::to_string(d);
}

// Bodies of different lengths, each naming its sender and number.
std::string body_of(int d, int i) {
  const auto length = static_cast<std::size_t>((d * 131 + i * 37) % 3000);
  return sender_of(d) + "-m" + std::to_string(i) + ":" +
         std::string(length, static_cast<char>('a' + (d + i) % 26)) + "\n";
}

platform::ProcessResult run(const platform::support::ScopedTempDir& home,
                            std::string program, std::vector<std::string> args,
                            std::optional<std::string> input = std::nullopt) {
  platform::ProcessSpec spec;
  spec.program = std::move(program);
  spec.args = std::move(args);
  spec.env_additions = {{"HOME", home.path().string()},
                        {"ZIV_HOME", (home.path() / "ziv").string()},
                        {"VESK", STRESS_VESK_TOOL},
                        {"WORK", home.path().string()}};
  spec.stdin_bytes = std::move(input);
  platform::ProcessResult result;
  platform::OsError error;
  if (!platform::run_process(spec, &result, &error)) {
    result.exit_code = -2;
    result.stderr_bytes = error.message;
  }
  return result;
}

// Starts a listener, waits until it is online, then stops it (every third
// round kills it instead), until $WORK/done exists and three rounds are over.
// Each round's output goes to its own file, so a killed round's unfinished
// line stays its own.
constexpr const char* kListenerCycle = R"(
round=0
while [[ ! -e $WORK/done ]] || (( round < 3 )); do
  round=$((round + 1))
  "$VESK" live --json p > "$WORK/shown.$round" &
  pid=$!
  until "$VESK" list | grep -q '^p online' || ! kill -0 "$pid" 2> /dev/null; do
    :
  done
  if (( round % 3 == 0 )); then
    kill -KILL "$pid"
  else
    "$VESK" stop p > /dev/null || exit 4
  fi
  wait "$pid"
done
echo "$round rounds"
)";

TEST(VeskStress, EveryAcceptedMessageIsShownWholeDespiteListenerRestarts) {
  platform::support::ScopedTempDir home;
  ASSERT_EQ(run(home, STRESS_VESK_TOOL, {"setup", "p"}).exit_code, 0);

  platform::ProcessResult cycle;
  std::thread listener([&] {
    cycle = run(home, "bash", {"-c", kListenerCycle});
  });
  std::vector<std::vector<int>> accepted(kDeliverers);
  std::vector<std::thread> deliverers;
  deliverers.reserve(kDeliverers);
  for (int d = 0; d < kDeliverers; ++d) {
    deliverers.emplace_back([&, d] {
      for (int i = 0; i < kMessagesEach; ++i) {
        const platform::ProcessResult sent =
            run(home, STRESS_VESK_TOOL, {"deliver", "p", sender_of(d)},
                body_of(d, i));
        if (sent.exit_code == 0)
          accepted[static_cast<std::size_t>(d)].push_back(i);
      }
    });
  }
  for (std::thread& t : deliverers)
    t.join();
  platform::support::write_file(home.path() / "done", "");
  listener.join();
  ASSERT_EQ(cycle.exit_code, 0) << cycle.stderr_bytes;
  RecordProperty("listener_rounds", cycle.stdout_bytes);

  // What the listeners did not get to is shown by a final reader.
  const platform::ProcessResult rest =
      run(home, STRESS_VESK_TOOL, {"recv", "--json", "p"});
  ASSERT_EQ(rest.exit_code, 0) << rest.stderr_bytes;
  std::string shown = rest.stdout_bytes;
  for (const auto& file : fs::directory_iterator(home.path())) {
    if (file.path().filename().string().rfind("shown.", 0) != 0) continue;
    const std::string text = platform::support::read_file(file.path());
    // A killed listener may leave an unfinished line; it is not a message.
    shown += text.substr(0, text.rfind('\n') + 1);
  }

  static const std::regex kLine(
      R"re(\{"id":"[^"]+","sender":"(s\d+)","time":"[^"]+","time_ns":\d+,)re"
      R"re("bytes":(\d+),"body":"(s\d+)-m(\d+):([a-z]*)\\n"\})re");
  std::set<std::pair<int, int>> seen;
  for (const std::string_view line : lines_of(shown)) {
    const std::string text(line);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, kLine)) << "corrupted: " << text;
    const int d = std::stoi(m[1].str().substr(1));
    const int i = std::stoi(m[4]);
    ASSERT_EQ(m[3], m[1]) << text;
    const std::string body = body_of(d, i);
    EXPECT_EQ(sender_of(d) + "-m" + m[4].str() + ":" + m[5].str() + "\n", body)
        << text;
    EXPECT_EQ(std::stoul(m[2]), body.size()) << text;
    seen.insert({d, i});
  }
  std::size_t accepted_count = 0;
  for (int d = 0; d < kDeliverers; ++d) {
    for (const int i : accepted[static_cast<std::size_t>(d)]) {
      ++accepted_count;
      EXPECT_TRUE(seen.count({d, i})) << "never shown: " << body_of(d, i);
    }
  }
  // Nothing stops a delivery to a registered perch.
  EXPECT_EQ(accepted_count,
            static_cast<std::size_t>(kDeliverers * kMessagesEach));
}

}  // namespace
