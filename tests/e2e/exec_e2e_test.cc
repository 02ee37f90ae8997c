// The run loop, capture and the console report checked from outside on the
// exec fixture: whole stdout, stderr and status compared, with thread ids and
// durations scrubbed.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFixture = EXEC_FIXTURE;

#define FFFD "\xef\xbf\xbd"

using e2e::ProgramRun;
using platform::support::ScopedTempDir;
using platform::support::write_file;

// Runs the fixture with only the variables given; the fixture's own and the
// terminal's are removed too.
ProgramRun run_fixture(const std::vector<std::string>& args,
                       const e2e::Env& env = {}) {
  // env is applied after the removals, so a test can hand back TERM or the sleep time, as the
  // color and fail-fast tests do.
  return e2e::run_clean(
      kFixture, args, env,
      {"EXEC_FIXTURE_SLEEP_MS", "TERM", "TERMINFO", "MSYSCON"});
}

const char kNote[] =
    "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a "
    "backtrace\n";

// The results in catalogue order, which a one-thread run follows: 7 ok, 5 FAILED and 3 ignored,
// the counts in kFailedResult. A test added to the fixture changes both, and the headings that say
// 15 tests.
const char kResultLines[] =
    "test fail_fail ... FAILED\n"
    "test fail_opaque ... FAILED\n"
    "test fail_returned ... FAILED\n"
    "test ignored_plain ... ignored\n"
    "test ignored_reason ... ignored, needs a printer\n"
    "test pass_plain ... ok\n"
    "test print_cout ... ok\n"
    "test print_invalid ... ok\n"
    "test print_thread ... ok\n"
    "test should_panic_match - should panic ... ok\n"
    "test should_panic_mismatch - should panic ... FAILED\n"
    "test should_panic_no_panic - should panic ... FAILED\n"
    "test should_panic_yes - should panic ... ok\n"
    "test sleep_env ... ok\n"
    "test terminate_now ... ignored, calls std::terminate\n";

// The failure blocks in catalogue order; the backtrace note goes to the first
// test that failed in the process.
std::string failure_blocks(bool note_in_first) {
  // Thread ids are already written as marks, so only scrubbed output can equal this. fail_returned
  // prints nothing and so has no block.
  return std::string(
             "---- fail_fail stdout ----\n"
             "about to fail\n"
             "\nthread 'fail_fail' ({id}) panicked at "
             "tests/fixtures/exec_fixture.cc:12:9:\nthe check failed\n") +
         (note_in_first ? kNote : "") +
         "\n"
         "---- fail_opaque stdout ----\n"
         "\nthread 'fail_opaque' ({id}) panicked at "
         "tests/fixtures/exec_fixture.cc:20:4:\n"
         "test body threw a value of type `int`\n"
         "\n"
         "---- should_panic_mismatch stdout ----\n"
         "\nthread 'should_panic_mismatch' ({id}) panicked at "
         "tests/fixtures/exec_fixture.cc:112:5:\nquiet failure\n"
         "note: panic did not contain expected string\n"
         "      panic message: \"quiet failure\"\n"
         " expected substring: \"boom\"\n"
         "---- should_panic_no_panic stdout ----\n"
         "note: test did not panic as expected at "
         "tests/fixtures/exec_fixture.cc:120:4\n";
}

// The four-thread test searches for this whole text, so the names must come in this order even
// when the tests finish in another.
const char kFailureNames[] =
    "\nfailures:\n"
    "    fail_fail\n"
    "    fail_opaque\n"
    "    fail_returned\n"
    "    should_panic_mismatch\n"
    "    should_panic_no_panic\n";

const char kFailedResult[] =
    "\ntest result: FAILED. 7 passed; 5 failed; 3 ignored; 0 measured; "
    "0 filtered out; finished in {t}s\n\n";

TEST(ExecE2e, PrettyOneThreadAtATime) {
  // One thread fixes the order of results and blocks, so the whole output can be compared as one
  // string.
  const ProgramRun r = run_fixture({"--test-threads", "1"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(e2e::scrub(r.out), std::string("\nrunning 15 tests\n") +
                                   kResultLines + "\nfailures:\n\n" +
                                   failure_blocks(true) + kFailureNames +
                                   kFailedResult);
}

// Splits "\n---- name stdout ----\n..." blocks so they can be compared in any
// order.
std::vector<std::string> split_blocks(std::string text) {
  std::vector<std::string> blocks;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = text.find("---- ", start + 1);
    // A heading counts only at the start of a line; the same marker inside a test's output is
    // passed over. next is at least 1, so next - 1 is a valid index.
    while (next != std::string::npos && text.compare(next, 5, "---- ") == 0 &&
           text[next - 1] != '\n') {
      next = text.find("---- ", next + 1);
    }
    if (next == std::string::npos) next = text.size();
    // "---- a stdout ----\n---- b stdout ----\n" is cut at 0 and 19: the dashes that end a heading
    // have no space after them and don't match.
    blocks.push_back(text.substr(start, next - start));
    start = next;
  }
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Every line, the last included, must end in a newline: with npos, end + 1 would wrap to 0 and
    // the loop would start over.
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ExecE2e, PrettyFourThreadsReportsInCompletionOrder) {
  const ProgramRun r = run_fixture({"--test-threads", "4"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  const std::string header = "\nrunning 15 tests\n";
  // The blank line in the pattern tells the heading of the blocks from that of the name list,
  // which is followed at once by an indented name.
  const std::size_t results_end = r.out.find("\nfailures:\n\n");
  ASSERT_NE(results_end, std::string::npos) << r.out;
  ASSERT_EQ(r.out.substr(0, header.size()), header);
  EXPECT_EQ(
      sorted_lines(r.out.substr(header.size(), results_end - header.size())),
      sorted_lines(kResultLines));
  // The blocks come in completion order and the note lands in whichever test
  // failed first (possibly a should-panic test that passed): compare them as
  // a set, the note at most once.
  std::string rest = r.out.substr(results_end + 12);
  // The 12 characters skipped above are the heading "\nfailures:\n\n", so rest starts at the first
  // block, and the name list marks where the blocks end.
  const std::size_t names = rest.find(kFailureNames);
  ASSERT_NE(names, std::string::npos) << rest;
  std::string blocks = rest.substr(0, names);
  const std::size_t note = blocks.find(kNote);
  // A missing note is accepted, since the output of a should-panic test that passed isn't shown
  // here. One copy is removed, and the next check fails on a second.
  if (note != std::string::npos) blocks.erase(note, std::string(kNote).size());
  EXPECT_EQ(blocks.find(kNote), std::string::npos);
  const std::vector<std::string> actual = split_blocks(blocks);
  const std::vector<std::string> expected = split_blocks(failure_blocks(false));
  ASSERT_EQ(actual.size(), expected.size()) << blocks;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // Scrubbing after the sort is enough: the headings hold distinct names, so the order is
    // settled before a thread id is compared.
    EXPECT_EQ(e2e::scrub(actual[i]), expected[i]);
  }
  EXPECT_EQ(e2e::scrub(rest.substr(names + std::string(kFailureNames).size())),
            kFailedResult);
}

TEST(ExecE2e, TerseQuiet) {
  const ProgramRun r = run_fixture({"-q", "--test-threads", "1"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  // A pass or an ignored test is one character, while a failure gets its own line. The counter
  // includes both: 3 failures, ii and ..... make 10 of 15. The last five are 2 failures and ..i.
  EXPECT_EQ(e2e::scrub(r.out), std::string("\nrunning 15 tests\n"
                                           "fail_fail --- FAILED\n"
                                           "fail_opaque --- FAILED\n"
                                           "fail_returned --- FAILED\n"
                                           "ii..... 10/15\n"
                                           "should_panic_mismatch --- FAILED\n"
                                           "should_panic_no_panic --- FAILED\n"
                                           "..i\nfailures:\n\n") +
                                   failure_blocks(true) + kFailureNames +
                                   kFailedResult);
}

TEST(ExecE2e, ShowOutputListsSuccessesWithTheirOutput) {
  const ProgramRun r = run_fixture({"--show-output", "--test-threads", "1"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  // pass_plain and sleep_env print nothing, so they are named in the list but have no block. The
  // literal is split before "de 42" because d and e are hex digits and would be read as part of
  // \xb6. Each of the two invalid bytes from print_invalid appears as a U+FFFD.
  EXPECT_EQ(
      e2e::scrub(r.out),
      std::string("\nrunning 15 tests\n") + kResultLines +
          "\nsuccesses:\n\n"
          "---- print_cout stdout ----\n"
          "valid \xc3\xbcnic\xc3\xb6"
          "de 42\ncerr line\n\n"
          "---- print_invalid stdout ----\nbad " FFFD FFFD
          " bytes\n\n"
          "---- print_thread stdout ----\nfrom a spawned thread\n\n"
          "---- should_panic_match stdout ----\n"
          "\nthread 'should_panic_match' ({id}) panicked at "
          "tests/fixtures/exec_fixture.cc:102:5:\nbig boom here\n\n"
          "---- should_panic_yes stdout ----\n"
          "\nthread 'should_panic_yes' ({id}) panicked at "
          "tests/fixtures/exec_fixture.cc:132:5:\nexpected failure\n\n"
          "\nsuccesses:\n"
          "    pass_plain\n    print_cout\n    print_invalid\n"
          "    print_thread\n    should_panic_match\n    should_panic_yes\n"
          "    sleep_env\n"
          "\nfailures:\n\n" +
          failure_blocks(true) + kFailureNames + kFailedResult);
}

TEST(ExecE2e, NoCaptureWritesStraightToTheStreams) {
  const ProgramRun r = run_fixture({"--no-capture", "--test-threads", "1"});
  EXPECT_EQ(r.status, 101);
  // What a test prints lands between its name and its verdict, and the bytes ff fe arrive
  // unchanged. No test output was captured, so the failure blocks hold only the notes on the
  // should-panic verdicts.
  EXPECT_EQ(e2e::scrub(r.out),
            std::string("\nrunning 15 tests\n"
                        "test fail_fail ... about to fail\nFAILED\n"
                        "test fail_opaque ... FAILED\n"
                        "test fail_returned ... FAILED\n"
                        "test ignored_plain ... ignored\n"
                        "test ignored_reason ... ignored, needs a printer\n"
                        "test pass_plain ... ok\n"
                        "test print_cout ... valid \xc3\xbcnic\xc3\xb6"
                        "de 42\nok\n"
                        "test print_invalid ... bad \xff\xfe bytes\nok\n"
                        "test print_thread ... from a spawned thread\nok\n"
                        "test should_panic_match - should panic ... ok\n"
                        "test should_panic_mismatch - should panic ... FAILED\n"
                        "test should_panic_no_panic - should panic ... FAILED\n"
                        "test should_panic_yes - should panic ... ok\n"
                        "test sleep_env ... ok\n"
                        "test terminate_now ... ignored, calls std::terminate\n"
                        "\nfailures:\n\n"
                        "---- should_panic_mismatch stdout ----\n"
                        "note: panic did not contain expected string\n"
                        "      panic message: \"quiet failure\"\n"
                        " expected substring: \"boom\"\n"
                        "---- should_panic_no_panic stdout ----\n"
                        "note: test did not panic as expected at "
                        "tests/fixtures/exec_fixture.cc:120:4\n") +
                kFailureNames + kFailedResult);
  // Panic messages and the cerr line of print_cout come in run order, with the note after the
  // first panic only. fail_returned and should_panic_no_panic leave nothing here.
  EXPECT_EQ(e2e::scrub(r.err),
            std::string("\nthread 'fail_fail' ({id}) panicked at "
                        "tests/fixtures/exec_fixture.cc:12:9:\n"
                        "the check failed\n") +
                kNote +
                "\nthread 'fail_opaque' ({id}) panicked at "
                "tests/fixtures/exec_fixture.cc:20:4:\n"
                "test body threw a value of type `int`\n"
                "cerr line\n"
                "\nthread 'should_panic_match' ({id}) panicked at "
                "tests/fixtures/exec_fixture.cc:102:5:\nbig boom here\n"
                "\nthread 'should_panic_mismatch' ({id}) panicked at "
                "tests/fixtures/exec_fixture.cc:112:5:\nquiet failure\n"
                "\nthread 'should_panic_yes' ({id}) panicked at "
                "tests/fixtures/exec_fixture.cc:132:5:\n"
                "expected failure\n");
}

TEST(ExecE2e, FailFastDoesNotWaitForRunningTests) {
  // sleep_env would hold the run for two minutes if the runner waited for it
  // (two threads) or started it after the failure (one thread).
  for (const char* threads : {"2", "1"}) {
    SCOPED_TRACE(threads);
    const ProgramRun r = run_fixture(
        {"-Z", "unstable-options", "--fail-fast", "--test-threads", threads,
         "fail_returned", "sleep_env"},
        {{"GOLDEN_ALLOW_UNSTABLE", "1"}, {"EXEC_FIXTURE_SLEEP_MS", "120000"}});
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "");
    // The same report is expected for both thread counts. sleep_env is included in "running 2
    // tests" but gets no verdict and is in none of the counts below.
    EXPECT_EQ(e2e::scrub(r.out),
              "\nrunning 2 tests\n"
              "test fail_returned ... FAILED\n"
              "\nfailures:\n\nfailures:\n    fail_returned\n"
              "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; "
              "0 measured; 13 filtered out; finished in {t}s\n\n");
  }
}

// Writes the low byte first: 256 becomes 00 01. A value of -1 becomes FF FF, which marks an absent
// capability in a compiled terminfo entry.
void put16(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// A compiled description (16-bit numbers) with `colors` and the given
// strings, by their index in the standard capability order.
std::string compiled_description(int colors,
                                 const std::map<int, std::string>& strings) {
  // The strings lie one after another, each closed by a zero byte, and offsets holds where each
  // begins. In the color test string 39 is 6 bytes long, so it sits at 0 and string 359 at 7.
  std::string table;
  std::map<int, int> offsets;
  for (const auto& [index, text] : strings) {
    offsets[index] = static_cast<int>(table.size());
    table += text;
    table += '\0';
  }
  const std::string names = "xterm-256color|built for the test";
  // Must be greater than the highest index passed in, 360 in this file. A string at or above it
  // would get no entry in the offset list below.
  const int string_count = 400;
  std::string bytes;
  // The header order is fixed: magic number, size of the names, counts of booleans, numbers and
  // strings, size of the string table. 0432 is octal, the magic number of the 16-bit format,
  // stored as 1A 01.
  put16(bytes, 0432);
  put16(bytes, static_cast<int>(names.size() + 1));
  put16(bytes, 0);
  put16(bytes, 15);
  put16(bytes, string_count);
  put16(bytes, static_cast<int>(table.size()));
  bytes += names;
  bytes += '\0';
  // The numbers have to start at an even offset. The 12 header bytes and 34 for the names make 46,
  // so nothing is added here; a name one character longer would need the padding.
  if (bytes.size() % 2 != 0) bytes += '\0';
  // Number 13 is max_colors in terminfo's order. The 15 entries must agree with the count in the
  // header.
  for (int i = 0; i < 15; ++i)
    put16(bytes, i == 13 ? colors : -1);
  for (int i = 0; i < string_count; ++i) {
    const auto offset = offsets.find(i);
    put16(bytes, offset == offsets.end() ? -1 : offset->second);
  }
  // The string table comes last, and the offsets count from its start, not from that of the file.
  return bytes + table;
}

TEST(ExecE2e, ColorAlwaysUsesTheTerminalDescription) {
  ScopedTempDir dir;
  // A terminfo directory can keep an entry under the first letter of the terminal's name, here
  // x/xterm-256color.
  fs::create_directories(dir.path() / "x");
  // String 39 resets the attributes; 359 and 360 set foreground and background. For a foreground
  // below 8 the condition prints 3 and the number, so red, color 1, gives "\x1b[31m". From 8 to 15
  // it prints 9 and the number less 8, and above that 38;5; and the number.
  write_file(
      dir.path() / "x" / "xterm-256color",
      compiled_description(
          256, {{39, "\x1b(B\x1b[m"},
                {359,
                 "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%"
                 "d%;m"},
                {360,
                 "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%"
                 "p1%d%;m"}}));
  // HOME points to the temporary directory too, so that no terminal description in the user's own
  // home can be picked up.
  const ProgramRun r =
      run_fixture({"--color", "always", "--test-threads", "1", "pass_plain",
                   "fail_returned", "ignored_reason"},
                  {{"TERM", "xterm-256color"},
                   {"TERMINFO", dir.path().string()},
                   {"HOME", dir.path().string()}});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  const std::string reset = "\x1b(B\x1b[m";
  // Only the verdict is colored, including the reason of an ignored test. The tests run in
  // catalogue order, not in that of the filters.
  EXPECT_EQ(e2e::scrub(r.out),
            "\nrunning 3 tests\n"
            "test fail_returned ... \x1b[31mFAILED" +
                reset +
                "\n"
                "test ignored_reason ... \x1b[33mignored, needs a printer" +
                reset +
                "\n"
                "test pass_plain ... \x1b[32mok" +
                reset +
                "\n"
                "\nfailures:\n\nfailures:\n    fail_returned\n"
                "\ntest result: \x1b[31mFAILED" +
                reset +
                ". 1 passed; 1 failed; 1 ignored; 0 measured; "
                "12 filtered out; finished in {t}s\n\n");
}

TEST(ExecE2e, TerminateDumpsCapturedOutputThenTheReport) {
  // After another test, its verdict and the dying test's name are out
  // before the dying test runs.
  struct Case {
    std::vector<std::string> args;
    const char* out;
  } const kCases[] = {
      {{"--ignored", "--test-threads", "1", "terminate_now"},
       "\nrunning 1 test\ntest terminate_now ... "
       "captured before terminate\n"},
      {{"--include-ignored", "--test-threads", "1", "pass_plain",
        "terminate_now"},
       "\nrunning 2 tests\ntest pass_plain ... ok\ntest terminate_now ... "
       "captured before terminate\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    const ProgramRun r = run_fixture(c.args);
    EXPECT_EQ(r.status, -1);  // ended by SIGABRT
    EXPECT_EQ(r.out, c.out);
    // The last line names what was still running. pass_plain isn't in it, as it had finished.
    EXPECT_EQ(e2e::scrub(r.err),
              std::string("\nthread 'terminate_now' ({id}) panicked at "
                          "tests/fixtures/exec_fixture.cc:150:4:\n"
                          "the process was terminated (std::terminate was "
                          "called)\n") +
                  kNote +
                  "note: running when the process ended: terminate_now\n");
  }
}

TEST(ExecE2e, StdoutErrorsAbandonTheRun) {
  struct Case {
    const char* name;
    // bash -c takes the first argument after the script as $0, so "$0" is the fixture, and exec
    // puts it in the shell's place so that its own status is returned. Writes to /dev/full fail
    // with ENOSPC. In the second script descriptor 5 keeps the pipe's write end open, and wait
    // makes sure that the reader has exited.
    const char* script;
    const char* error;
  } const kCases[] = {
      {"full disk", "exec \"$0\" --test-threads 1 >/dev/full",
       "error: storage full (os error 28): No space left on device\n"},
      // The reader is gone before the fixture starts: its first write fails.
      {"closed pipe",
       "coproc true; exec 5>&\"${COPROC[1]}\"; wait \"$COPROC_PID\"; "
       "exec \"$0\" --test-threads 1 >&5",
       "error: broken pipe (os error 32): Broken pipe\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ProgramRun r =
        e2e::run_clean("bash", {"-c", c.script, std::string(kFixture)});
    // The broken pipe has to come back as a write error: a fixture ended by SIGPIPE would give -1
    // instead of 101.
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

}  // namespace
