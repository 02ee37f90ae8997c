/*
 * Runs execute_run over small hand-made catalogues and compares what the formatter was told with
 * an expected list of events. The factory from recording() makes a formatter that writes into a
 * FormatterRecord: `events` holds the calls as text in order, `finished` the summary once the run
 * ends normally. In the event text, before=1/0/0 means one passed, none failed and none ignored
 * before this result, and `finish` gives the same three counts for the whole run. Where time,
 * threads or the environment matter, ExecuteSeams replaces them, and gates rather than sleeps fix
 * the order of events. Failures that end the process are checked in death tests.
 */
#include "runner/run/execute.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "runner/run/capture.h"
#include "runner/run/execute_seams.h"
#include "runner/run/test_failure.h"
#include "runner/testing/catalogue_entries.h"
#include "runner/testing/fake_clock.h"
#include "runner/testing/recording_formatter.h"

namespace runner {
namespace {

using platform::support::read_file;
using platform::support::ScopedTempDir;
using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::steady_clock::time_point;
using support::FakeClock;
using support::FormatterRecord;
using support::pass;
using support::RecordingFormatter;
using support::test_entry;

// ---- dispatch ------------------------------------------------------------

// A one-shot gate that bodies wait on.
class Gate {
 public:
  // The flag changes under the mutex, so a waiter between its check and its sleep cannot miss it.
  // Nothing clears the flag again, so one call releases present and later waiters alike.
  void open() {
    {
      std::lock_guard<std::mutex> guard(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Returns at once when the gate is already open, so open() may come first. The predicate sends a
  // spurious wakeup back to sleep.
  void wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records the run in `record`, starting with "multithreaded" or
// "sequential".
FormatterFactory recording(FormatterRecord& record) {
  // The lambda and the formatter it makes refer to the caller's record, which therefore has to
  // outlive the run.
  return [&record](bool multithreaded) {
    record.events.emplace_back(multithreaded ? "multithreaded" : "sequential");
    return std::make_unique<RecordingFormatter>(record);
  };
}

RunOptions threads(std::size_t n) {
  RunOptions options;
  options.test_threads = n;
  return options;
}

// Seams that take the time from `clock` and fail the calling test if the run waits with a
// deadline. Only the address of the clock is kept, so it must outlive the run.
ExecuteSeams no_waiting(const Clock& clock) {
  ExecuteSeams seams;
  seams.clock = &clock;
  seams.wait_until = [](std::unique_lock<std::mutex>&, std::condition_variable&,
                        const std::function<bool()>&, TimePoint) {
    ADD_FAILURE() << "waited with a deadline";
  };
  return seams;
}

// The first body moves the clock by two hours and still no timeout event may appear. The counts
// trace the run: b_fail is reported after 1/0/0, c_ignored after 1/1/0, and the end is 1/1/1.
TEST(ExecuteRun, SequentialReportsInOrderAndNeverWarns) {
  FakeClock clock;
  CatalogueEntry ignored = test_entry("c_ignored", pass);
  ignored.descriptor.ignore = true;
  const std::vector<CatalogueEntry> catalogue = {
      test_entry("a_pass",
                 [&clock] {
                   clock.advance(std::chrono::hours(2));  // a very long test
                   return pass();
                 }),
      test_entry("b_fail", [] { return TestResult("returned text"); }),
      ignored,
  };
  FormatterRecord record;
  bool success = true;
  ASSERT_TRUE(execute_run(threads(1), catalogue, recording(record), &success,
                          no_waiting(clock))
                  .ok());
  EXPECT_FALSE(success);
  EXPECT_EQ(
      record.events,
      (std::vector<std::string>{
          "sequential", "run_start 3", "start a_pass",
          "result a_pass ok before=0/0/0", "start b_fail",
          "result b_fail failed before=1/0/0", "start c_ignored",
          "result c_ignored ignored before=1/1/0", "finish 1/1/1 total=3"}));
  ASSERT_TRUE(record.finished.has_value());
  // Only a_pass moves the fake clock, so the duration can be compared exactly.
  EXPECT_EQ(record.finished->run_duration, std::chrono::hours(2));
  // A returned failure text is printed nowhere.
  ASSERT_EQ(record.finished->failures.size(), 1U);
  EXPECT_EQ(record.finished->failures[0].second.str(), "");
}

// Three ways to fail, each with its own text in the summary: a failed check that wrote its report
// itself, a should-panic test that returned normally, and an exception that is not a TestFailure.
TEST(ExecuteRun, SummaryKeepsOutputsAndNotes) {
  const std::vector<CatalogueEntry> catalogue = {
      test_entry("a_fail",
                 []() -> TestResult {
                   // What a failed check does.
                   print_out("before\n");
                   write_failure_report("it broke", {"src/a.cc", 3, 7});
                   throw TestFailure("it broke");
                 }),
      test_entry("b_no_panic", pass, ShouldPanic::Yes),
      test_entry("c_throws",
                 []() -> TestResult { throw std::runtime_error("bad"); }),
      test_entry("d_pass",
                 [] {
                   std::cout << "hi\n";
                   return pass();
                 }),
  };
  FormatterRecord record;
  bool success = true;
  ASSERT_TRUE(
      execute_run(threads(1), catalogue, recording(record), &success).ok());
  ASSERT_TRUE(record.finished.has_value());
  const RunSummary& s = *record.finished;
  ASSERT_EQ(s.failures.size(), 3U);
  const std::string a = s.failures[0].second.str();
  // The printed text comes first and the report follows. The number in parentheses is not known in
  // advance, so the match is split around it; rfind at position 0 tests for a prefix.
  EXPECT_EQ(a.rfind("before\n\nthread 'a_fail' (", 0), 0U) << a;
  EXPECT_NE(a.find(") panicked at src/a.cc:3:7:\nit broke\n"),
            std::string::npos)
      << a;
  // The body printed nothing, so the note is the entire output, without a newline at its end.
  EXPECT_EQ(
      s.failures[1].second.str(),
      "note: test did not panic as expected at tests/golden_vesk.cc:10:4");
  EXPECT_NE(s.failures[2].second.str().find("thread 'c_throws' ("),
            std::string::npos);
  // A std::runtime_error carries no source position, so the report names the test's declaration,
  // the same 10:4 as in the note above.
  EXPECT_NE(s.failures[2].second.str().find(
                ") panicked at tests/golden_vesk.cc:10:4:\nbad\n"),
            std::string::npos)
      << s.failures[2].second.str();
  // Without --show-output nothing reads a pass's output: it is not kept.
  EXPECT_EQ(s.passed, 1U);
  EXPECT_TRUE(s.passes.empty());
}

// Runs `catalogue`, whose one test passes, with output shown and returns what
// that test printed.
std::string output_of_one_pass(const std::vector<CatalogueEntry>& catalogue) {
  RunOptions options = threads(2);
  options.show_output = true;
  FormatterRecord record;
  bool success = false;
  EXPECT_TRUE(
      execute_run(options, catalogue, recording(record), &success).ok());
  EXPECT_TRUE(success);
  // Checked before indexing, since ASSERT macros cannot be used in a function that returns a
  // value. The empty string returned here then fails the caller's comparison too.
  if (!record.finished.has_value() || record.finished->passes.size() != 1) {
    ADD_FAILURE() << "the run did not end with one passing test";
    return {};
  }
  return record.finished->passes[0].second.str();
}

TEST(ExecuteRun, CapturesEveryPrintPathIncludingSpawnedThreads) {
  const std::vector<CatalogueEntry> catalogue = {test_entry("printer", [] {
    std::cout << "out " << 42 << '\n';
    std::cerr << "err\n";
    std::clog << "log\n";
    // The byte 0xff is not valid UTF-8, so this piece survives only if the capture treats output
    // as raw bytes.
    print_out(std::string("raw \xff\n"));
    print_err("raw err\n");
    // spawn_thread has to hand this test's capture on to the child. Joining before the next write
    // fixes the place of the child's line in the expected output.
    std::thread child = spawn_thread([] { std::cout << "from child\n"; });
    child.join();
    // One megabyte in a single write must arrive whole and after everything printed before it.
    const std::string big(1 << 20, 'x');
    std::cout.write(big.data(), static_cast<std::streamsize>(big.size()));
    return pass();
  })};
  EXPECT_EQ(output_of_one_pass(catalogue),
            "out 42\nerr\nlog\nraw \xff\nraw err\nfrom child\n" +
                std::string(1 << 20, 'x'));
}

// A test body and threads it started print into the same capture at once:
// every line of each arrives whole, each writer's lines in its own order.
TEST(ExecuteRun, CaptureKeepsEveryByteOfConcurrentWriters) {
  constexpr int kLines = 50000;
  const std::vector<std::string> kWriters = {"body", "child1", "child2"};
  const auto line = [](const std::string& who, int i) {
    return who + " " + std::to_string(i) + "\n";
  };
  const std::vector<CatalogueEntry> catalogue = {test_entry("writers", [&] {
    // The children refer to this flag and to other locals by reference, so they must be joined
    // before the body returns.
    std::atomic<bool> go{false};
    std::vector<std::thread> children;
    for (std::size_t w = 1; w < kWriters.size(); ++w) {
      // The children write through std::cout, the body through print_out.
      children.push_back(spawn_thread([&, who = kWriters[w]] {
        // The children spin until all of them exist and the body is ready, so that the three
        // writers really overlap instead of running one after another.
        while (!go.load())
          std::this_thread::yield();
        for (int i = 0; i < kLines; ++i) {
          // The line is built first and written with one call. Several `<<` calls would let
          // another writer's text in between the pieces.
          const std::string text = line(who, i);
          std::cout.write(text.data(),
                          static_cast<std::streamsize>(text.size()));
        }
      }));
    }
    go.store(true);
    for (int i = 0; i < kLines; ++i)
      print_out(line(kWriters[0], i));
    for (std::thread& child : children)
      child.join();
    return pass();
  })};
  const std::string output = output_of_one_pass(catalogue);
  // A writer seen for the first time starts at 0, because operator[] value-initialises the count.
  std::map<std::string, int> next;  // per writer, the number of its next line
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the last line lost its end";
    const std::string text = output.substr(start, end + 1 - start);
    const std::string who = text.substr(0, text.find(' '));
    ASSERT_EQ(text, line(who, next[who]++)) << "at byte " << start;
    start = end + 1;
  }
  // The loop above notices a gap only when a later line of the same writer follows; the totals
  // also catch lines missing at the end.
  for (const std::string& who : kWriters) {
    EXPECT_EQ(next[who], kLines) << who;
  }
}

// The two bodies sit on either side of the limit: 1000 ms already breaks it, 999 ms does not. The
// fake clock moves only inside the bodies, so the durations are exact to the nanosecond.
TEST(ExecuteRun, TimingMeasuresWithTheClockAndEnforcesLimits) {
  FakeClock clock;
  const std::vector<CatalogueEntry> catalogue = {
      test_entry("a_slow",
                 [&clock] {
                   clock.advance(milliseconds(1000));
                   return pass();
                 }),
      test_entry("b_quick",
                 [&clock] {
                   clock.advance(milliseconds(999));
                   return pass();
                 }),
  };
  RunOptions options = threads(1);
  options.timing = TimingSettings{.enforce = true};
  FormatterRecord record;
  bool success = true;
  ASSERT_TRUE(execute_run(options, catalogue, recording(record), &success,
                          no_waiting(clock))
                  .ok());
  EXPECT_FALSE(success);
  // Events 0 to 2 are the mode, the run start and the start of a_slow, so its result is event 3
  // and that of b_quick is event 5.
  EXPECT_EQ(record.events[3],
            "result a_slow time_limit before=0/0/0 1000000000ns");
  EXPECT_EQ(record.events[5], "result b_quick ok before=0/1/0 999000000ns");
  ASSERT_TRUE(record.finished.has_value());
  // A passing body that took too long counts as failed, as before=0/1/0 shows for the next test,
  // but it is listed under time_failures and not under failures.
  EXPECT_EQ(record.finished->time_failures.size(), 1U);
  EXPECT_TRUE(record.finished->failures.empty());
}

TEST(ExecuteRun, WarnsOnceAfterSixtySecondsWithInjectedClock) {
  FakeClock clock;
  // Opened by the warning itself, so b_slow cannot finish before it has been warned about. Without
  // a warning this test would hang, not fail.
  Gate slow_may_finish;
  const std::vector<CatalogueEntry> catalogue = {
      test_entry("a_quick", pass),
      test_entry("b_slow",
                 [&] {
                   slow_may_finish.wait();
                   return pass();
                 }),
  };
  FormatterRecord record;
  record.on_timeout = [&](const TestDescriptor&) { slow_may_finish.open(); };
  ExecuteSeams seams;
  seams.clock = &clock;
  // Time passes only once the quick result has been reported, so the quick
  // test can never be warned about.
  seams.wait_until =
      [&](std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
          const std::function<bool()>& ready, TimePoint deadline) {
        // Checked first, as a real wait would do: a result that is already there must be handled
        // before the time moves.
        if (ready()) return;
        if (record.results >= 1) {
          // Going an hour past the deadline and returning with nothing ready looks to the run like
          // a wait that timed out, so it has to warn.
          clock.advance_to(deadline + std::chrono::hours(1));
          return;
        }
        // Before the first result this is a plain wait without a deadline, so however slowly the
        // quick test's thread starts, the fake time stands still.
        cv.wait(lock, ready);
      };
  bool success = false;
  ASSERT_TRUE(
      execute_run(threads(2), catalogue, recording(record), &success, seams)
          .ok());
  EXPECT_TRUE(success);
  EXPECT_EQ(record.events,
            (std::vector<std::string>{
                "multithreaded", "run_start 2", "start a_quick", "start b_slow",
                "result a_quick ok before=0/0/0", "timeout b_slow",
                "result b_slow ok before=1/0/0", "finish 2/0/0 total=2"}));
}

// Lives past the test: fail-fast leaves threads running that use it.
struct FailFastState {
  // Opened when t4 starts, which makes t1 fail only after t0 has been reported and its place has
  // been filled.
  Gate second_may_fail;
  // Holds back the bodies from t2 on until the run has returned.
  Gate rest_may_finish;
  std::mutex mu;
  std::condition_variable cv;
  // Bodies that got past the gate; guarded by `mu`, with `cv` notified after each change.
  int finished = 0;
  std::vector<CatalogueEntry> catalogue;
};

TEST(ExecuteRun, FailFastNeitherWaitsForNorJoinsRunningTests) {
  // Never deleted, because a body may still be touching the gate or the condition variable when
  // the test returns. Being static, it is also usable in the lambdas without a capture.
  static FailFastState* state = new FailFastState;
  const auto blocked = [] {
    state->rest_may_finish.wait();
    {
      std::lock_guard<std::mutex> guard(state->mu);
      ++state->finished;
    }
    state->cv.notify_all();
    return pass();
  };
  state->catalogue = {test_entry("t0", pass), test_entry("t1", [] {
                        state->second_may_fail.wait();
                        return TestResult("second to finish fails");
                      })};
  // Seven blocked tests, t2 to t8. With four threads only t2, t3 and t4 get to start before the
  // failure.
  for (int i = 2; i < 9; ++i) {
    state->catalogue.push_back(test_entry("t" + std::to_string(i), blocked));
  }
  FormatterRecord record;
  record.on_start = [](const TestDescriptor& d) {
    if (d.name == "t4") state->second_may_fail.open();
  };
  RunOptions options = threads(4);
  options.fail_fast = true;
  // The clock keeps its default here: a FakeClock on this stack could be gone while abandoned
  // threads still use it.
  ExecuteSeams seams;
  int ended = 0;
  seams.end_live_resources = [&ended] { ++ended; };
  bool success = true;
  ASSERT_TRUE(
      execute_run(options, state->catalogue, recording(record), &success, seams)
          .ok());
  EXPECT_FALSE(success);
  // Once: the tools and sandboxes of the abandoned tests are taken down.
  EXPECT_EQ(ended, 1);
  // The order is forced: t0 is the only test able to finish at first, its free place goes to t4,
  // and the start of t4 lets t1 fail. Nothing starts or is reported after that, although five of
  // the nine tests have no place in the final counts of results beyond t2, t3 and t4.
  EXPECT_EQ(record.events,
            (std::vector<std::string>{
                "multithreaded", "run_start 9", "start t0", "start t1",
                "start t2", "start t3", "result t0 ok before=0/0/0", "start t4",
                "result t1 failed before=1/0/0", "finish 1/1/0 total=9"}));
  // The abandoned tests finish on their own; their results go nowhere.
  state->rest_may_finish.open();
  std::unique_lock<std::mutex> lock(state->mu);
  // Three is t2, t3 and t4, the tests that were running when the run gave up. The wait would never
  // end if one of them had been stopped or not started.
  state->cv.wait(lock, [] { return state->finished == 3; });
}

TEST(ExecuteRun, RunsOnTheMainThreadWhenThreadsRunOut) {
  const std::thread::id main_id = std::this_thread::get_id();
  // Needs no lock, because both bodies are expected to run on this thread.
  std::vector<std::thread::id> ran_on;
  const std::vector<CatalogueEntry> catalogue = {
      test_entry("a",
                 [&] {
                   ran_on.push_back(std::this_thread::get_id());
                   return pass();
                 }),
      test_entry("b",
                 [&] {
                   ran_on.push_back(std::this_thread::get_id());
                   print_out("captured\n");
                   return TestResult("no");
                 }),
  };
  ExecuteSeams seams;
  int attempts = 0;
  // Throws the error std::thread gives when the system has no thread to spare. This code alone
  // leads to the fallback; another one ends the process, as the last test shows.
  seams.start_thread = [&](const std::function<void()>&) -> std::thread {
    ++attempts;
    throw std::system_error(
        std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  FormatterRecord record;
  bool success = true;
  ASSERT_TRUE(
      execute_run(threads(4), catalogue, recording(record), &success, seams)
          .ok());
  // One attempt for each test: a refusal does not stop the run from asking for a thread again.
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>{main_id, main_id}));
  ASSERT_TRUE(record.finished.has_value());
  EXPECT_EQ(record.finished->passed, 1U);
  ASSERT_EQ(record.finished->failures.size(), 1U);
  EXPECT_EQ(record.finished->failures[0].second.str(), "captured\n");
  // The bodies ran on this very thread, so a sink left behind would go on capturing what it prints
  // later.
  EXPECT_EQ(current_capture_sink(), nullptr);
}

// Counts the threads asked for. With tests enabled only "a" needs one; with tests disabled both
// entries are reported as ignored, no thread is started and the run still succeeds.
TEST(ExecuteRun, IgnoredTestsStartNoThread) {
  CatalogueEntry ignored = test_entry("b", pass);
  ignored.descriptor.ignore = true;
  const std::vector<CatalogueEntry> catalogue = {test_entry("a", pass),
                                                 ignored};
  struct Case {
    bool tests_enabled;
    int threads_started;
    const char* finish;
  } const kCases[] = {{true, 1, "finish 1/0/1 total=2"},
                      {false, 0, "finish 0/0/2 total=2"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tests_enabled);
    ExecuteSeams seams;
    int started = 0;
    seams.start_thread = [&](std::function<void()> body) {
      ++started;
      return std::thread(std::move(body));
    };
    RunOptions options = threads(2);
    options.tests_enabled = c.tests_enabled;
    FormatterRecord record;
    bool success = false;
    ASSERT_TRUE(
        execute_run(options, catalogue, recording(record), &success, seams)
            .ok());
    EXPECT_TRUE(success);
    EXPECT_EQ(started, c.threads_started);
    EXPECT_EQ(record.events.back(), c.finish);
  }
}

TEST(ExecuteRun, LogLineComesBeforeTheFormatterAndAnErrorAbandonsTheRun) {
  ScopedTempDir dir;
  const std::filesystem::path log = dir.path() / "run.log";
  const std::vector<CatalogueEntry> catalogue = {
      test_entry("a", pass), test_entry("b", pass), test_entry("c", pass)};
  FormatterRecord record;
  std::vector<std::string> log_seen;
  // Reads the log from inside the formatter's call, which shows what has reached the file by then.
  // The error for "b" only has to come back unchanged as the run's status.
  record.on_result = [&](const TestDescriptor& d) -> IoStatus {
    log_seen.push_back(read_file(log));
    if (d.name == "b") return io_error_from_errno(32);
    return {};
  };
  RunOptions options = threads(1);
  options.logfile = log.string();
  bool success = true;
  const IoStatus status =
      execute_run(options, catalogue, recording(record), &success);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().os_code, 32);
  // Each line is in the file before the formatter hears of the result. There is no third entry
  // because "c" is never reported once the error has occurred.
  EXPECT_EQ(log_seen, (std::vector<std::string>{"ok a\n", "ok a\nok b\n"}));
  EXPECT_FALSE(record.finished.has_value());
  EXPECT_EQ(record.events.back(), "result b ok before=1/0/0");
}

// Neither text nor a std::exception, so only its type name can be reported.
struct NotText {};

// Covers how a thrown value is turned into text and matched. Strings, character pointers and
// std::exception give a message to search, so "bad boom" satisfies the expected "boom"; an int or
// a struct gives none and fails whatever was expected.
TEST(ExecuteRun, ThrownValuesBecomeOutcomes) {
  struct Case {
    const char* name;
    std::function<TestResult()> body;
    ShouldPanic mode;
    const char* expected;  // should-panic text, for YesWithMessage
    const char* outcome;   // the word the formatter saw
    const char* report;    // the failure report's message line
    const char* note;      // the tail of a failed test's output, or ""
  } const kCases[] = {
      {"std_string", []() -> TestResult { throw std::string("bad boom"); },
       ShouldPanic::YesWithMessage, "boom", "ok", "bad boom", ""},
      {"literal", []() -> TestResult { throw "boom!"; },
       ShouldPanic::YesWithMessage, "boom", "ok", "boom!", ""},
      {"exception", []() -> TestResult { throw std::logic_error("a boom"); },
       ShouldPanic::YesWithMessage, "boom", "ok", "a boom", ""},
      {"char_pointer",
       []() -> TestResult {
         // Static, so the characters still exist when the pointer is read after the body's frame
         // has been unwound.
         static char text[] = "bang";
         throw static_cast<char*>(text);
       },
       ShouldPanic::YesWithMessage, "boom", "failed_with", "bang",
       "note: panic did not contain expected string\n      panic message: "
       "\"bang\"\n expected substring: \"boom\""},
      {"string_plain", []() -> TestResult { throw std::string("bang"); },
       ShouldPanic::No, "", "failed", "bang", ""},
      {"int", []() -> TestResult { throw 42; }, ShouldPanic::YesWithMessage,
       "boom", "failed_with", "test body threw a value of type `int`",
       "note: expected panic with string value,\n found non-string value: "
       "`int`\n     expected substring: \"boom\""},
      {"struct", []() -> TestResult { throw NotText{}; },
       ShouldPanic::YesWithMessage, "boom", "failed_with",
       "test body threw a value of type "
       "`runner::(anonymous namespace)::NotText`",
       "note: expected panic with string value,\n found non-string value: "
       "`runner::(anonymous namespace)::NotText`\n     expected substring: "
       "\"boom\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CatalogueEntry e = test_entry(c.name, c.body, c.mode);
    e.descriptor.set_should_panic_message(c.expected);
    FormatterRecord record;
    bool success = false;
    const std::vector<CatalogueEntry> catalogue = {e};
    RunOptions options = threads(1);
    options.show_output = true;  // keeps the output of passing tests
    ASSERT_TRUE(
        execute_run(options, catalogue, recording(record), &success).ok());
    ASSERT_TRUE(record.finished.has_value());
    // The result is event 3, after the mode, the run start and the test's start.
    EXPECT_EQ(record.events.at(3), std::string("result ") + c.name + " " +
                                       c.outcome + " before=0/0/0");
    const RunSummary& summary = *record.finished;
    // The single test is in exactly one of the two lists, depending on its outcome.
    const std::string output = summary.failures.empty()
                                   ? summary.passes.at(0).second.str()
                                   : summary.failures.at(0).second.str();
    EXPECT_NE(output.find(":\n" + std::string(c.report) + "\n"),
              std::string::npos)
        << output;
    const std::string note = c.note;
    // Compares the end of the output with the note. The minimum keeps the unsigned subtraction
    // from wrapping when the output is shorter than the note; then the entire output is compared.
    EXPECT_EQ(
        output.substr(output.size() - std::min(note.size(), output.size())),
        note)
        << output;
  }
}

// A search with std::regex: GoogleTest's own engine on Windows is a simple
// one without bracket expressions.
testing::Matcher<const std::string&> contains_regex(
    const std::string& pattern) {
  // The pattern is compiled once and stored in the predicate. regex_search accepts a match
  // anywhere, so other text on stderr does no harm.
  return testing::Truly([re = std::regex(pattern)](const std::string& text) {
    return std::regex_search(text, re);
  });
}

TEST(ExecuteRunDeathTest, BadThreadsVariableIsAnInternalFailure) {
  // This style runs the test binary afresh for the child process, which avoids forking while other
  // threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* value : {"0", "-1", "4 ", "", "four"}) {
    SCOPED_TRACE(value);
    ExecuteSeams seams;
    // Answers for this one variable and reports others as unset, so the real environment has no
    // influence.
    seams.env = [value](std::string_view name) -> std::optional<std::string> {
      if (name == "GOLDEN_TEST_THREADS") return value;
      return std::nullopt;
    };
    FormatterRecord record;
    bool success = false;
    // Default options set no thread count, so the variable is consulted. The catalogue is empty: a
    // bad value ends the process even with nothing to run.
    EXPECT_EXIT(
        (void)execute_run(RunOptions{}, {}, recording(record), &success, seams),
        testing::ExitedWithCode(101),
        contains_regex("thread 'main' \\([0-9]+\\) panicked at runner/run/"
                       "execute\\.cc:[0-9]+:[0-9]+:\nGOLDEN_TEST_THREADS is `" +
                       std::string(value) +
                       "`, should be a positive integer\\.\n"));
  }
}

TEST(ExecuteRunDeathTest, OtherThreadRefusalIsAnInternalFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<CatalogueEntry> catalogue = {test_entry("a", pass)};
  ExecuteSeams seams;
  seams.start_thread = [](const std::function<void()>&) -> std::thread {
    // An error other than a shortage of threads must not fall back to the main thread. The number
    // 22 in the expected text is the value of EINVAL, which this error code stands for.
    throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  };
  FormatterRecord record;
  bool success = false;
  EXPECT_EXIT((void)execute_run(threads(2), catalogue, recording(record),
                                &success, seams),
              testing::ExitedWithCode(101),
              "failed to spawn thread to run test: .*\\(os error 22\\)");
}

}  // namespace
}  // namespace runner
