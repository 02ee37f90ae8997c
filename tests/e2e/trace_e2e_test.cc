// Stack traces read from outside: with GOLDEN_BACKTRACE set, a failure three
// calls deep names those functions, innermost first, with the fixture's
// source lines; several tests failing at once each get a whole trace; a
// process ended by std::terminate still writes its trace and ends. Traces
// name functions and lines only in a build with libdw; the other build
// prints the C library's symbols, which these tests do not read.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/file_support.h"
#include "tests/e2e/e2e_support.h"

namespace {

using e2e::ProgramRun;

constexpr std::string_view kNames = STACK_TRACE_NAMES;
constexpr int kFixtureTests = 4;

bool names_functions() {
  return kNames == "libdw";
}

#define SKIP_WITHOUT_NAMES()                                                 \
  if (!names_functions())                                                    \
  GTEST_SKIP() << "built without libdw: traces show the C library's symbol " \
                  "text, without function names or source lines"

// One frame of a trace: "  {index}: {function}" and, when known,
// "        at {file}:{line}".
struct Frame {
  std::string function;
  std::string at;  // "{file}:{line}", empty when the frame has none
};

// The frames of the first trace in `text`, checked line by line: indexes
// count from 0, and every line is a frame line or an "at" line. A line of
// another form ends the trace.
std::vector<Frame> trace_frames(std::string_view text) {
  std::vector<Frame> frames;
  const std::size_t start = text.find("stack backtrace:\n");
  if (start == std::string_view::npos) {
    ADD_FAILURE() << "no stack trace in:\n" << text;
    return frames;
  }
  std::istringstream lines(
      std::string(text.substr(start + sizeof "stack backtrace:\n" - 1)));
  for (std::string line; std::getline(lines, line);) {
    const std::string head = "  " + std::to_string(frames.size()) + ": ";
    if (line.starts_with(head)) {
      frames.push_back({line.substr(head.size()), ""});
    } else if (line.starts_with("        at ") && !frames.empty() &&
               frames.back().at.empty()) {
      frames.back().at = line.substr(11);
    } else {
      break;
    }
  }
  return frames;
}

// The line number (from 1) of the fixture's line that ends in `marker`.
std::size_t marked_line(std::string_view marker) {
  std::ifstream source(TRACE_FIXTURE_SOURCE);
  std::size_t number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    if (line.ends_with(marker)) return number;
  }
  ADD_FAILURE() << "no line marked `" << marker << "` in the fixture";
  return 0;
}

// The part of a pretty report that holds the captured output of `test`.
std::string_view captured_section(std::string_view out, std::string_view test) {
  const std::string header = "---- " + std::string(test) + " stdout ----\n";
  std::size_t start = out.find(header);
  if (start == std::string_view::npos) return {};
  start += header.size();
  const std::size_t end = out.find("\n---- ", start);
  return out.substr(start, end == std::string_view::npos ? end : end - start);
}

// Printable ASCII and line breaks only.
void expect_plain_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '\n' && (byte < 0x20 || byte > 0x7e)) {
      ADD_FAILURE() << "byte " << static_cast<int>(byte) << " at offset " << i
                    << " in:\n"
                    << text;
      return;
    }
  }
}

// The fixture as built, and a copy without the address-range index of its
// debug information (clang writes none by default).
void expect_chain_in_every_trace(const char* fixture) {
  SCOPED_TRACE(fixture);
  const ProgramRun r =
      e2e::run_clean(fixture, {"--test-threads", "4"},
                     {{"GOLDEN_BACKTRACE", "1"}}, {"TERM", "TERMINFO"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "");
  expect_plain_text(r.out);

  struct Expected {
    const char* function;
    const char* marker;
  };
  constexpr Expected kChain[] = {
      {"(anonymous namespace)::trace_innermost(", "// trace: innermost"},
      {"(anonymous namespace)::trace_middle(", "// trace: middle"},
      {"(anonymous namespace)::trace_outermost(", "// trace: outermost"},
  };
  // Each test failed while the others were failing too: every one has its own
  // whole trace.
  for (int i = 0; i < kFixtureTests; ++i) {
    const std::string test = "deep_" + std::to_string(i);
    SCOPED_TRACE(test);
    const std::string_view section = captured_section(r.out, test);
    ASSERT_NE(section.find(test + " failed three calls deep\n"),
              std::string_view::npos)
        << r.out;
    const std::vector<Frame> frames = trace_frames(section);
    std::size_t innermost = frames.size();
    for (std::size_t f = 0; f < frames.size(); ++f) {
      if (frames[f].function.starts_with(kChain[0].function)) {
        innermost = f;
        break;
      }
    }
    ASSERT_LT(innermost + std::size(kChain), frames.size() + 1) << section;
    // The chain in order, innermost first, with nothing between its frames.
    for (std::size_t c = 0; c < std::size(kChain); ++c) {
      const Frame& frame = frames[innermost + c];
      EXPECT_TRUE(frame.function.starts_with(kChain[c].function))
          << "frame " << innermost + c << " is `" << frame.function
          << "`, expected " << kChain[c].function << "...";
      const std::string line = "tests/fixtures/trace_fixture.cc:" +
                               std::to_string(marked_line(kChain[c].marker));
      EXPECT_TRUE(frame.at.ends_with(line))
          << "frame " << innermost + c << " is at `" << frame.at
          << "`, expected ..." << line;
    }
    // Above the chain: the check that raised the failure, demangled.
    ASSERT_GT(innermost, 0U);
    EXPECT_TRUE(frames[innermost - 1].function.starts_with("runner::fail("))
        << frames[innermost - 1].function;
  }
}

TEST(TraceE2e, FailureThreeCallsDeepNamesTheFunctionsAndLinesInOrder) {
  SKIP_WITHOUT_NAMES();
  for (const char* fixture : {TRACE_FIXTURE, TRACE_FIXTURE_UNINDEXED}) {
    expect_chain_in_every_trace(fixture);
  }
}

// Debug files are looked up on this machine only: a failing test never waits
// for a download. A debuginfod client that was asked would have created its
// cache directory, whatever became of its connection.
TEST(TraceE2e, NeverAsksADebugInfoServer) {
  SKIP_WITHOUT_NAMES();
  const platform::support::ScopedTempDir scratch;
  const std::string cache = scratch.file("debuginfod-cache");
  const ProgramRun r =
      e2e::run_clean(TRACE_FIXTURE, {"--test-threads", "4"},
                     {{"GOLDEN_BACKTRACE", "1"},
                      {"DEBUGINFOD_URLS", "http://127.0.0.1:9/"},
                      {"DEBUGINFOD_CACHE_PATH", cache}},
                     {"TERM", "TERMINFO"});
  EXPECT_EQ(r.status, 101);
  EXPECT_NE(r.out.find("trace_innermost("), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(TraceE2e, TerminateWritesTheTraceAndEndsTheProcess) {
  const ProgramRun r = e2e::run_clean(
      EXEC_FIXTURE, {"--ignored", "--test-threads", "1", "terminate_now"},
      {{"GOLDEN_BACKTRACE", "1"}},
      {"EXEC_FIXTURE_SLEEP_MS", "TERM", "TERMINFO", "MSYSCON"});
  EXPECT_EQ(r.status, -1);  // ended by SIGABRT
  expect_plain_text(r.err);
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  const std::vector<Frame> frames = trace_frames(r.err);
  EXPECT_FALSE(frames.empty());
  if (!names_functions()) return;
  bool terminate_named = false;
  for (const Frame& frame : frames) {
    terminate_named = terminate_named || frame.function == "std::terminate()";
  }
  EXPECT_TRUE(terminate_named) << r.err;
}

}  // namespace
