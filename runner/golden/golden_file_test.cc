/*
 * Exercises golden file comparison and placeholder substitution against real files in temporary
 * directories. The fixture gives each test its own project root and turns a comparison into a
 * string: the failure message, or empty when it passed. Update mode is passed in as an argument,
 * so the outcome does not depend on the environment the tests run in. Expected messages are
 * spelled out in full where their text is fixed, and matched in part where it includes a path or
 * an error text from the system or library.
 */
#include "runner/golden/golden_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"
#include "runner/api/check.h"
#include "runner/api/test_body.h"
#include "runner/golden/sandbox.h"
#include "runner/run/capture.h"
#include "runner/testing/failure_of.h"

namespace runner::golden {
namespace {

using support::failure_of;

// Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a function
// that returns a string. After a failed read the test goes on with whatever bytes holds.
std::string read(const std::filesystem::path& file) {
  std::string bytes;
  platform::OsError error;
  EXPECT_TRUE(platform::read_file(file, &bytes, &error)) << error.message;
  return bytes;
}

// A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
// failed but continues.
void write(const std::filesystem::path& file, std::string_view bytes) {
  platform::OsError error;
  ASSERT_TRUE(platform::create_directories(file.parent_path(), &error));
  ASSERT_TRUE(platform::write_file(file, bytes, &error)) << error.message;
}

using detail::GoldenKind;

// A project root of its own for each test.
class GoldenFile : public ::testing::Test {
 protected:
  std::string check(std::string_view actual, GoldenKind kind,
                    const std::filesystem::path& file = "golden/out.txt",
                    bool update = false) {
    // failure_of turns the failure raised in EndTest mode into its message, so tests can compare
    // it with EXPECT_EQ.
    return failure_of([&] {
      detail::compare_golden(actual, file, platform::path_to_utf8(root_.path()),
                             kind, update, OnFailure::EndTest,
                             SourcePosition::current());
    });
  }

  // Must be declared before file_, whose initializer uses it: members are initialized in
  // declaration order. Its destructor removes the files the test made.
  const Sandbox root_;
  const std::filesystem::path file_ = root_ / "golden" / "out.txt";
};

TEST_F(GoldenFile, EqualOutputPasses) {
  write(file_, "same\n");
  EXPECT_EQ(check("same\n", GoldenKind::Text), "");
  EXPECT_EQ(check("same\n", GoldenKind::Bytes), "");
}

TEST_F(GoldenFile, TextMismatchShowsTheFileAndADiff) {
  write(file_, "one\ntwo\n");
  EXPECT_EQ(check("one\r\n2", GoldenKind::Text),
            "golden file golden/out.txt differs from the actual output\n"
            "--- golden/out.txt\n"
            "+++ actual\n"
            "@@ -1,2 +1,2 @@\n"
            "-one\n"
            "-two\n"
            "+one\\r\n"
            "+2\n"
            "\\ No newline at end of file\n"
            "note: run with GOLDEN_UPDATE=1 to write the actual output to the "
            "golden file");
}

TEST_F(GoldenFile, BytesMismatchShowsTheFirstDifference) {
  // The explicit length is needed because the data starts with a zero byte, at which a plain C
  // string would end. Offsets 0 and 1 agree and offset 2 holds 02 against 03, so the brackets fall
  // there; the extra fourth byte shows only in the sizes.
  write(file_, std::string("\x00\x01\x02", 3));
  EXPECT_EQ(check(std::string("\x00\x01\x03\x04", 4), GoldenKind::Bytes),
            "golden file golden/out.txt differs from the actual bytes\n"
            "first difference at byte 2 (0x2); expected 3 bytes, actual 4 "
            "bytes\n"
            "  expected: 00 01 [02]     |...|\n"
            "  actual:   00 01 [03] 04  |....|\n"
            "note: run with GOLDEN_UPDATE=1 to write the actual output to the "
            "golden file");
}

TEST_F(GoldenFile, MissingFileSaysHowToCreateIt) {
  const std::string message = check("x", GoldenKind::Text);
  // rfind with position 0 can match only at the start, so this is a prefix test. The system's
  // error text that follows is left out of the comparison.
  EXPECT_EQ(message.rfind("golden file golden/out.txt cannot be read: ", 0), 0u)
      << message;
  EXPECT_NE(message.find("\nnote: run with GOLDEN_UPDATE=1 to create it from "
                         "the actual output"),
            std::string::npos)
      << message;
}

TEST_F(GoldenFile, AFileOutsideTheRootIsNamedInFull) {
  // A second sandbox is a sibling of the root, so the relative path would begin with .. and the
  // report falls back to the full path with forward slashes.
  const Sandbox elsewhere;
  const std::filesystem::path file = elsewhere / "out.txt";
  write(file, "a\n");
  const std::string message = check("b\n", GoldenKind::Text, file);
  const std::string name =
      platform::path_to_utf8(std::filesystem::path(file.generic_u8string()));
  EXPECT_NE(message.find("--- " + name + "\n"), std::string::npos) << message;
}

TEST_F(GoldenFile, UpdateModeWritesExactlyTheActualBytes) {
  // The length of 12 counts 5 bytes for new\r\n, 5 for bytes, and the final 00 and ff. The data
  // would show any line-ending translation or any cut at the zero byte.
  const std::string actual("new\r\nbytes\x00\xff", 12);
  // Neither folder exists yet, so this write also depends on the missing parents being created.
  const std::filesystem::path nested = "golden/deeper/new.bin";
  EXPECT_EQ(check(actual, GoldenKind::Bytes, nested, true), "");
  EXPECT_EQ(read(root_ / nested), actual);
  write(file_, "old\n");
  EXPECT_EQ(check(actual, GoldenKind::Text, "golden/out.txt", true), "");
  EXPECT_EQ(read(file_), actual);
  // Nothing but the two files: no temporary left beside them.
  std::size_t entries = 0;
  // Folders are visited too, but only regular files count.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root_.path())) {
    entries += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(entries, 2u);
  // The list belongs to the whole process and may already hold names from other tests, so only its
  // last two entries are checked.
  const std::vector<std::string> written = written_golden_files();
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written[written.size() - 2], "golden/deeper/new.bin");
  EXPECT_EQ(written.back(), "golden/out.txt");
}

TEST_F(GoldenFile, UpdateModeLeavesAnEqualFileAlone) {
  write(file_, "same\n");
  // The unchanged time and list length together show that nothing was written, which an equal
  // content alone could not.
  const auto before = std::filesystem::last_write_time(file_);
  const std::size_t written_before = written_golden_files().size();
  EXPECT_EQ(check("same\n", GoldenKind::Text, "golden/out.txt", true), "");
  EXPECT_EQ(std::filesystem::last_write_time(file_), before);
  EXPECT_EQ(written_golden_files().size(), written_before);
}

// The non-fatal form: each output of a test compared, every difference
// reported, the test failing at its end with all of them.
TEST_F(GoldenFile, KeepGoingComparesEveryOutputAndFailsWithEachDifference) {
  write(root_ / "golden" / "stdout.txt", "out\n");
  write(root_ / "golden" / "stderr.txt", "err\n");
  write(root_ / "golden" / "status.txt", "0\n");
  // Reports made while the body runs go to this fresh sink. The previous one is kept so that it
  // can be put back.
  const CaptureSink previous =
      set_capture_sink(std::make_shared<CapturedOutput>());
  bool reached_the_end = false;
  const TestResult result = run_test_body(
      [&] {
        const std::string root = platform::path_to_utf8(root_.path());
        // Only the first and third outputs differ; the equal stderr.txt between them must add
        // nothing to the result.
        const SourcePosition here = SourcePosition::current();
        detail::compare_golden("OUT\n", "golden/stdout.txt", root,
                               GoldenKind::Text, false, OnFailure::KeepGoing,
                               here);
        detail::compare_golden("err\n", "golden/stderr.txt", root,
                               GoldenKind::Text, false, OnFailure::KeepGoing,
                               here);
        detail::compare_golden("1\n", "golden/status.txt", root,
                               GoldenKind::Bytes, false, OnFailure::KeepGoing,
                               here);
        // Reached only if no mismatch ended the body early, which is what KeepGoing promises.
        reached_the_end = true;
      },
      SourcePosition::current());
  // Has to be read before the previous sink is restored, as it asks for the current one.
  const std::string reports = current_capture_sink()->contents();
  set_capture_sink(previous);
  EXPECT_TRUE(reached_the_end);
  // A value here means that the body failed; it holds both messages joined by a line feed.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "golden file golden/stdout.txt differs from the actual output\n"
            "--- golden/stdout.txt\n"
            "+++ actual\n"
            "@@ -1 +1 @@\n"
            "-out\n"
            "+OUT\n"
            "note: run with GOLDEN_UPDATE=1 to write the actual output to the "
            "golden file\n"
            "golden file golden/status.txt differs from the actual bytes\n"
            "first difference at byte 0 (0x0); expected 2 bytes, actual 2 "
            "bytes\n"
            "  expected: [30] 0a  |0.|\n"
            "  actual:   [31] 0a  |1.|\n"
            "note: run with GOLDEN_UPDATE=1 to write the actual output to the "
            "golden file");
  // Each difference was reported as it was found.
  EXPECT_NE(reports.find("golden/stdout.txt differs"), std::string::npos);
  EXPECT_NE(reports.find("golden/status.txt differs"), std::string::npos);
}

TEST(Placeholders, RulesApplyInOrder) {
  // In the "order" row, ab becomes bb by the first rule and cc by the second; the reverse order
  // would give bc. In "durations", 7 items stays because no unit follows the number, and in
  // "timestamps" the closing full stop is not part of the match.
  const struct {
    const char* label;
    Placeholders rules;
    std::string_view input;
    std::string_view output;
  } kCases[] = {
      {"literal", Placeholders().literal("/tmp/.tmpAb12Cd", "[HOME]"),
       "cd /tmp/.tmpAb12Cd/x; /tmp/.tmpAb12Cd", "cd [HOME]/x; [HOME]"},
      {"empty literal is no rule", Placeholders().literal("", "[X]"), "abc",
       "abc"},
      {"order", Placeholders().literal("a", "b").literal("b", "c"), "ab", "cc"},
      {"pattern with a group",
       Placeholders().pattern(R"(thread '(\w+)' \(\d+\))", "thread '$1' (ID)"),
       "thread 'main' (4378) panicked", "thread 'main' (ID) panicked"},
      {"timestamps", Placeholders().timestamps(),
       "at 2026-12-18T00:08:46Z and 2026-12-18 00:08:46.123+01:00.",
       "at [TIMESTAMP] and [TIMESTAMP]."},
      {"durations", Placeholders().durations(),
       "took 0.25s, 12ms and 3 µs; 7 items",
       "took [DURATION], [DURATION] and [DURATION]; 7 items"},
  };
  for (const auto& row : kCases) {
    // Names the row in any failure message, since all rows share one EXPECT.
    SCOPED_TRACE(row.label);
    EXPECT_EQ(row.rules.apply(row.input), row.output);
  }
}

TEST(Placeholders, APathIsReplacedInBothForms) {
  // Joined with the native separator, so where that is a backslash the input holds two different
  // spellings and both rules are needed.
  const std::filesystem::path path =
      std::filesystem::path("top") / "sub" / "file";
  const Placeholders rules = Placeholders().path(path, "[P]");
  EXPECT_EQ(rules.apply("top/sub/file " + platform::path_to_utf8(path)),
            "[P] [P]");
}

TEST(Placeholders, AnInvalidPatternFailsTheTest) {
  // The group is never closed, so compiling throws. Only the prefix is compared, because the text
  // after it comes from the regex library.
  EXPECT_EQ(failure_of([] {
              Placeholders().pattern("(", "x");
            }).rfind("invalid placeholder pattern \"(\": ", 0),
            0u);
}

}  // namespace
}  // namespace runner::golden
