/*
 * Checks how tests come to be registered, described and ordered. The GOLDEN_TEST definitions near
 * the top fill the process's registry before main, and the first group of gtest cases reads them
 * back through registered_tests(): names, spans, marks and bodies. The first such read fixes that
 * registry for good, so cases that add entries build a local TestRegistry instead. The remaining
 * cases call describe_test directly with invented sites, or look at how failure reports name files
 * under a ProjectRootScope.
 */
#include "runner/api/registry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/api/test.h"

namespace {

// Registered into the process's registry; gtest never runs them itself.
constexpr std::size_t kPlainLine = __LINE__ + 1;
// Has to stay directly below its line constant and start at the left margin on one line, as the
// span test derives both line and column from this placement.
GOLDEN_TEST(registered_plain) {}
constexpr std::size_t kMarkedLine = __LINE__ + 1;
GOLDEN_TEST(registered_ignored, runner::ignored("slow")) {}
GOLDEN_TEST(registered_ignored_plain, runner::ignored()) {}
// The body really fails with the text the mark expects, so one entry serves the checks of the
// marks and of a failing body.
GOLDEN_TEST(registered_fails, runner::must_fail("boom"),
            runner::test_kind(runner::TestKind::Integration)) {
  runner::fail("boom");
}
// Defined last but first by name, so a catalogue left in definition order would not pass the
// sorting test.
GOLDEN_TEST(a_registered_must_fail, runner::must_fail()) {}

using runner::CatalogueEntry;
using runner::ShouldPanic;
using runner::TestKind;

// A path below the project root as the registry writes it: with the
// platform's separator (a backslash on Windows).
std::string platform_form(std::string_view path) {
  return std::filesystem::path(path).make_preferred().string();
}

// An unknown name is recorded as a gtest failure and yields an empty entry that lives in static
// storage, so the caller still has a valid reference to bind.
const CatalogueEntry& find(std::string_view name) {
  for (const CatalogueEntry& entry : runner::registered_tests()) {
    if (entry.descriptor.name == name) return entry;
  }
  ADD_FAILURE() << "not registered: " << name;
  static const CatalogueEntry kNone;
  return kNone;
}

TEST(GoldenTest, RegistersSortedByName) {
  std::vector<std::string> names;
  for (const CatalogueEntry& entry : runner::registered_tests()) {
    names.push_back(entry.descriptor.name);
  }
  // The list is exact: another GOLDEN_TEST linked into this executable must be added here, in byte
  // order.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "a_registered_must_fail", "registered_fails",
                       "registered_ignored", "registered_ignored_plain",
                       "registered_plain"}));
}

TEST(GoldenTest, SpanCoversTheNameRelativeToTheProjectRoot) {
  struct Case {
    std::string_view name;
    std::size_t line;
  } const kCases[] = {
      {"registered_plain", kPlainLine},
      {"registered_ignored", kMarkedLine},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const runner::TestDescriptor& descriptor = find(c.name).descriptor;
    EXPECT_EQ(descriptor.source_path,
              platform_form("runner/api/registry_test.cc"));
    EXPECT_EQ(descriptor.start_line, c.line);
    EXPECT_EQ(descriptor.end_line, c.line);
    // `GOLDEN_TEST(` takes 12 columns, so the name starts at 13. The end column is exclusive:
    // `registered_plain` has 16 characters and ends at 29.
    EXPECT_EQ(descriptor.start_col, 13u);
    EXPECT_EQ(descriptor.end_col, 13u + c.name.size());
  }
}

TEST(GoldenTest, MarksSetTheDescriptor) {
  const runner::TestDescriptor& plain = find("registered_plain").descriptor;
  EXPECT_FALSE(plain.ignore);
  EXPECT_EQ(plain.should_panic, ShouldPanic::No);
  EXPECT_EQ(plain.kind, TestKind::Unit);

  const runner::TestDescriptor& ignored = find("registered_ignored").descriptor;
  EXPECT_TRUE(ignored.ignore);
  EXPECT_EQ(ignored.ignore_message(), "slow");
  const runner::TestDescriptor& ignored_plain =
      find("registered_ignored_plain").descriptor;
  EXPECT_TRUE(ignored_plain.ignore);
  // A mark without a reason leaves the message unset, which is distinct from an empty text.
  EXPECT_EQ(ignored_plain.ignore_message(), std::nullopt);

  const runner::TestDescriptor& fails = find("registered_fails").descriptor;
  EXPECT_EQ(fails.should_panic, ShouldPanic::YesWithMessage);
  EXPECT_EQ(fails.should_panic_message(), "boom");
  EXPECT_EQ(fails.kind, TestKind::Integration);
  EXPECT_EQ(find("a_registered_must_fail").descriptor.should_panic,
            ShouldPanic::Yes);
}

TEST(GoldenTest, BodyRunsTheFunction) {
  // Calls the stored bodies directly. Nothing in a body looks at its marks, so the must_fail test
  // returns its plain failure message here rather than a pass.
  EXPECT_EQ(find("registered_plain").body.test(), std::nullopt);
  // A failed check ends the body; the test's result carries its message.
  EXPECT_EQ(find("registered_fails").body.test(),
            std::optional<std::string>("boom"));
}

TEST(DescribeTest, SourcePathIsRelativeToTheProjectRoot) {
  // A relative file is read from the compile directory before the root is removed:
  // `../../tests/a.cc` from `/src/proj/target/debug` is `/src/proj/tests/a.cc`, hence
  // `tests/a.cc`. `/src/projx` shares the root's text but is a different directory, so matching
  // has to respect whole path components.
  struct Case {
    std::string_view file, root, compile_dir, path;
    bool below_root;
  } const kCases[] = {
      {"/src/proj/tests/a.cc", "/src/proj", "/build", "tests/a.cc", true},
      {"/src/proj/tests/a.cc", "/src/proj/", "", "tests/a.cc", true},
      {"../../tests/a.cc", "/src/proj", "/src/proj/target/debug", "tests/a.cc",
       true},
      {"./a.cc", "/src/proj", "/src/proj/sub", "sub/a.cc", true},
      // Elsewhere, or no root: the compiler's own name for the file.
      {"/src/projx/a.cc", "/src/proj", "/build", "/src/projx/a.cc", false},
      {"/src/other/a.cc", "/src/proj", "/build", "/src/other/a.cc", false},
      {"../a.cc", "/src/proj", "/src/proj", "../a.cc", false},
      {"/src/proj/a.cc", "", "", "/src/proj/a.cc", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + " in " + std::string(c.root));
    const runner::TestDescriptor descriptor =
        runner::describe_test("t_name", {c.file, 7, 5, c.root, c.compile_dir});
    EXPECT_EQ(descriptor.source_path,
              c.below_root ? platform_form(c.path) : std::string(c.path));
    EXPECT_EQ(descriptor.start_line, 7u);
    EXPECT_EQ(descriptor.start_col, 5u);
    // The name `t_name` has six characters: 5 + 6 = 11.
    EXPECT_EQ(descriptor.end_col, 11u);
  }
}

// A check's position in a registered test is named by the same rule as the
// test's own, also in files other than the test's.
TEST(ProjectRootScope, FailureReportsNameFilesLikeTheTestsPosition) {
  const runner::SourcePosition helper{"/src/proj/tests/helpers.cc", 3, 4};
  const runner::SourcePosition outside{"/usr/include/x.h", 1, 2};
  // Looks for the whole position text, such as ` panicked at tests/helpers.cc:3:4:` and its
  // newline, so a longer path ending the same way does not match.
  const auto names = [](const runner::SourcePosition& at,
                        const std::string& file) {
    return runner::failure_report("m", at).find(
               " panicked at " + file + ":" + std::to_string(at.line) + ":" +
               std::to_string(at.column) + ":\n") != std::string::npos;
  };
  EXPECT_TRUE(names(helper, "/src/proj/tests/helpers.cc"));
  {
    // Shortened names last only as long as this object; the check after the block shows that its
    // destructor restores the full path.
    const runner::ProjectRootScope project("/src/proj", "/build");
    EXPECT_TRUE(names(helper, platform_form("tests/helpers.cc")));
    EXPECT_TRUE(names(outside, "/usr/include/x.h"));
  }
  EXPECT_TRUE(names(helper, "/src/proj/tests/helpers.cc"));
}

TEST(DescribeTest, SourcePathOutlivesTheSiteText) {
  // Declared outside the block so that they outlive the strings the site points to; a source path
  // that merely viewed those strings would dangle by the time it is compared.
  runner::TestDescriptor first;
  runner::TestDescriptor second;
  {
    const std::string file = "/src/proj/tests/gone.cc";
    const std::string root = "/src/proj";
    first = runner::describe_test("first", {file, 1, 1, root, ""});
    second = runner::describe_test("second", {file, 2, 1, root, ""});
  }
  EXPECT_EQ(first.source_path, platform_form("tests/gone.cc"));
  // Tests of one file share the path's text.
  EXPECT_EQ(first.source_path.data(), second.source_path.data());
}

// With no root given the path stays `t.cc`, which the duplicate-name message below relies on.
CatalogueEntry named(const std::string& name, std::size_t line) {
  CatalogueEntry entry;
  entry.descriptor = runner::describe_test(name, {"t.cc", line, 3, "", ""});
  return entry;
}

TEST(TestRegistry, SortsInByteOrder) {
  runner::TestRegistry registry;
  std::size_t line = 0;
  // Upper case sorts before `_`, and `_` before lower case, so `B` leads and `a_b` precedes `ab`;
  // the non-ASCII bytes count as unsigned and come last. The first four entries form a single
  // cycle in sort_by_name, while the fifth is already in place.
  for (const char* name : {"b", "B", "a_b", "ab", "\xc3\xa9"}) {
    registry.add(named(name, ++line));
  }
  std::vector<std::string> names;
  std::vector<std::size_t> lines;
  for (const CatalogueEntry& entry : registry.catalogue()) {
    names.push_back(entry.descriptor.name);
    lines.push_back(entry.descriptor.start_line);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"B", "a_b", "ab", "b", "\xc3\xa9"}));
  // Each entry moves whole: the line registered with a name stays with it.
  EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 4, 1, 5}));
}

TEST(TestRegistryDeathTest, TwoTestsOfOneNameStopTheExecutable) {
  EXPECT_EXIT(
      {
        runner::TestRegistry registry;
        registry.add(named("same", 4));
        registry.add(named("other", 5));
        registry.add(named("same", 9));
        (void)registry.catalogue();
      },
      testing::ExitedWithCode(101),
      "two tests are named `same`: at t.cc:4:3 and at t.cc:9:3");
}

TEST(TestRegistryDeathTest, AddingAfterTheCatalogueIsFixedStops) {
  // Even an empty registry is fixed by its first catalogue() call, so the very first add already
  // fails.
  EXPECT_EXIT(
      {
        runner::TestRegistry registry;
        (void)registry.catalogue();
        registry.add(named("late", 1));
      },
      testing::ExitedWithCode(101),
      "test `late` was registered after the catalogue was handed to the "
      "runner");
}

}  // namespace
