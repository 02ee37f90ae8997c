/*
 * Checks the JUnit report against complete expected documents and selected fragments. The render
 * helper plays scenario steps into a formatter over a RecordingOutput, checks how the text was
 * divided into writes, and returns it joined. The expected documents are put together from shared
 * pieces for the declaration, the failing test case and the closing tags. Further cases cover
 * escaping, reuse of one formatter for two runs, the listing callbacks and write errors.
 */
#include "runner/formatters/junit/junit_formatter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/testing/catalogue_entries.h"
#include "runner/testing/fake_outputs.h"
#include "runner/testing/fixed_scenario.h"

namespace runner {
namespace {

using support::integration_test;
using support::RecordingOutput;

constexpr std::string_view kDeclaration =
    R"(<?xml version="1.0" encoding="UTF-8"?>)";
// Ends every complete document, with the two empty output elements and the single newline.
constexpr std::string_view kTail =
    "<system-out/><system-err/></testsuite></testsuites>\n";
// The UTF-8 bytes of U+FFFD, the replacement character. It is a macro because only a literal can
// be joined with its neighbours at compile time; a string_view constant could not stand in the
// middle of them.
#define FFFD "\xef\xbf\xbd"

TEST(JunitCaseNames, EveryKind) {
  const struct {
    TestKind kind;
    const char* class_name;
  } kCases[] = {
      {TestKind::Integration, "integration"},
      {TestKind::Unknown, "unknown"},
      {TestKind::Unit, "unit"},
      {TestKind::Doctest, "doctest"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.class_name);
    TestDescriptor d;
    d.name = "golden_setup";
    d.kind = c.kind;
    EXPECT_EQ(
        detail::junit_case_names(d),
        std::make_pair(std::string(c.class_name), std::string("golden_setup")));
  }
}

// The declaration, then the whole document, one piece per write.
std::string render(bool show_output,
                   const std::vector<support::ScenarioStep>& steps,
                   std::size_t selected, bool* success) {
  // The selected count is passed on apart from the steps, so a caller can describe a run that
  // reported fewer tests than it chose.
  RecordingOutput out;
  const auto formatter = make_junit_formatter(out, show_output);
  EXPECT_TRUE(support::play_run(*formatter, steps, selected, success).ok());
  // Written as i + 1 < size() because size() - 1 would wrap to a huge value if nothing had been
  // written. The last piece is left out, as it is the one that holds the newline.
  for (std::size_t i = 0; i + 1 < out.writes.size(); ++i) {
    SCOPED_TRACE(out.writes[i]);
    EXPECT_EQ(out.writes[i].find('\n'), std::string::npos);
  }
  // With no writes at all the comparison falls back to an empty string, which fails cleanly
  // instead of calling back() on an empty vector.
  EXPECT_EQ(out.writes.empty() ? "" : out.writes.back(), "\n");
  return out.text();
}

// Each newline in the output closes the CDATA section, is written as &#xA; and opens a new
// section. This output begins and ends with a newline, hence the empty sections at both ends.
// Quotes, the tab and the backslash pass through unchanged, while the escape byte before [31m
// becomes the replacement character.
constexpr std::string_view kFailCase =
    R"(<testcase classname="integration" name="golden_fail" time="1.5">)"
    R"(<failure type="assert"/><system-out><![CDATA[]]>&#xA;<![CDATA[thread )"
    R"('golden_fail' (7) panicked at tests/golden_vesk.cc:3:5:]]>&#xA;)"
    R"(<![CDATA[exit "code")"
    "\t" FFFD R"([31m\]]>&#xA;<![CDATA[]]></system-out>)"
    R"(</testcase>)";

// The header counts 7 tests and 2 skipped, but only 5 test cases follow, because ignored ones are
// left out. golden_slow shows a bare timeout failure although the scenario gives it output, and
// the two undecodable bytes of golden_bytes become one replacement character each.
TEST(JunitXmlFormatter, RunScenarioByteForByte) {
  bool success = true;
  const auto steps = support::fixed_scenario();
  const std::string expected =
      std::string(kDeclaration) +
      R"(<testsuites><testsuite name="test" package="test" id="0" errors="0" )"
      R"(failures="4" tests="7" skipped="2" >)"
      R"(<testcase classname="integration" name="golden_pass" time="0.25"/>)" +
      std::string(kFailCase) +
      R"(<testcase classname="integration" name="golden_message" time="2">)"
      R"(<failure message="test did not panic as expected at )"
      R"(tests/golden_vesk.cc:10:1" type="assert"/></testcase>)"
      R"(<testcase classname="integration" name="golden_slow" time="1">)"
      R"(<failure type="timeout"/></testcase>)"
      R"(<testcase classname="integration" name="golden_bytes" )"
      R"(time="0.00000025"><failure type="assert"/><system-out>)"
      "<![CDATA[bad " FFFD FFFD
      "( end]]>&#xA;<![CDATA[]]>"
      "</system-out></testcase>" +
      std::string(kTail);
  EXPECT_EQ(render(false, steps, steps.size(), &success), expected);
  EXPECT_FALSE(success);
}

// The passing test now has a <system-out> element and a separate closing tag in place of the
// self-closed form. Its output ends in a newline, so an empty CDATA section comes last.
TEST(JunitXmlFormatter, ShowOutputWritesPassingOutput) {
  bool success = true;
  const auto steps = support::fixed_scenario();
  const std::string text = render(true, steps, steps.size(), &success);
  EXPECT_NE(text.find(R"(<testcase classname="integration" name="golden_pass" )"
                      R"(time="0.25"><system-out><![CDATA[printed]]>&#xA;)"
                      R"(<![CDATA[]]></system-out></testcase>)"),
            std::string::npos);
}

// Two steps are played but 7 are given as selected. The document must still be closed properly and
// report tests="7", with one failure and only two test cases.
TEST(JunitXmlFormatter, RunStoppedEarlyStillGetsCompleteDocument) {
  auto steps = support::fixed_scenario();
  steps.resize(2);  // fail-fast after the first failure
  bool success = true;
  EXPECT_EQ(render(false, steps, 7, &success),
            std::string(kDeclaration) +
                R"(<testsuites><testsuite name="test" package="test" id="0" )"
                R"(errors="0" failures="1" tests="7" skipped="0" >)"
                R"(<testcase classname="integration" name="golden_pass" )"
                R"(time="0.25"/>)" +
                std::string(kFailCase) + std::string(kTail));
  EXPECT_FALSE(success);
}

// The flag starts as false, so the check shows that a run of ignored tests alone is set to
// success. The suite element has no test cases between its opening tag and the tail.
TEST(JunitXmlFormatter, AllIgnoredRunHasNoTestCases) {
  std::vector<support::ScenarioStep> steps;
  for (const char* name : {"golden_a", "golden_b", "golden_c"}) {
    steps.push_back(
        {integration_test(name), TestOutcome::ignored(), std::nullopt, ""});
  }
  bool success = false;
  EXPECT_EQ(render(false, steps, steps.size(), &success),
            std::string(kDeclaration) +
                R"(<testsuites><testsuite name="test" package="test" id="0" )"
                R"(errors="0" failures="0" tests="3" skipped="3" >)" +
                std::string(kTail));
  EXPECT_TRUE(success);
}

// A newline in an attribute has to be written as &#xA;, since an XML parser turns a literal one
// into a space. The bytes 0x1b and 0x01 are not allowed in XML 1.0 even as character references,
// so they become replacement characters. The step has neither duration nor output, which gives
// time="0" and no <system-out> element.
TEST(JunitXmlFormatter, AttributeTextsAreEscaped) {
  TestDescriptor d = integration_test("golden_<a&b>\"q\"\nx\x1b");
  d.kind = TestKind::Unknown;
  const std::vector<support::ScenarioStep> steps = {
      {d,
       TestOutcome::failed_with("panic did not contain expected string\n"
                                "      panic message: \"<&>\"\x01"),
       std::nullopt, ""},
  };
  bool success = true;
  const std::string text = render(false, steps, 1, &success);
  EXPECT_NE(text.find(R"(<testcase classname="unknown" )"
                      R"(name="golden_&lt;a&amp;b&gt;&quot;q&quot;&#xA;x)" FFFD
                      R"(" time="0"><failure message="panic did not contain )"
                      R"(expected string&#xA;      panic message: )"
                      R"(&quot;&lt;&amp;&gt;&quot;)" FFFD R"(" type="assert"/>)"
                      R"(</testcase>)"),
            std::string::npos)
      << text;
}

// Plays the scenario twice through one formatter. If the first run's results were kept, the second
// document would hold 10 test cases instead of 5 and the text would not be the first one doubled.
TEST(JunitXmlFormatter, ResultsAreEmptiedAtRunFinish) {
  RecordingOutput out;
  const auto formatter = make_junit_formatter(out, false);
  const auto steps = support::fixed_scenario();
  bool success = true;
  ASSERT_TRUE(
      support::play_run(*formatter, steps, steps.size(), &success).ok());
  const std::string first = out.text();
  ASSERT_TRUE(
      support::play_run(*formatter, steps, steps.size(), &success).ok());
  EXPECT_EQ(out.text(), first + first);
}

// Calls the listing callbacks directly and checks both the error and that nothing reached the
// output.
TEST(JunitXmlFormatter, ListingIsNotImplemented) {
  RecordingOutput out;
  const auto formatter = make_junit_formatter(out, false);
  const IoStatus kStatuses[] = {
      formatter->on_discovery_start(),
      formatter->on_test_discovered(integration_test("golden_a"), "test"),
      formatter->on_discovery_finish({}),
  };
  for (const auto& status : kStatuses) {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, IoErrorKind::NotFound);
    EXPECT_EQ(status.error().os_code, std::nullopt);
    EXPECT_EQ(status.error().message, "not yet implemented!");
  }
  EXPECT_EQ(out.text(), "");
}

TEST(JunitXmlFormatter, WriteErrorsAreReturned) {
  support::FailingOutput out;
  const auto formatter = make_junit_formatter(out, false);
  bool success = false;
  const IoStatus status =
      support::play_run(*formatter, support::fixed_scenario(), 7, &success);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, IoErrorKind::BrokenPipe);

  // The finish is also called directly, with an empty summary, so that its own write loop is seen
  // to return the error, wherever the played run stopped.
  RunSummary summary;
  const IoStatus finish = formatter->on_run_finish(summary, &success);
  ASSERT_FALSE(finish.ok());
  EXPECT_EQ(finish.error().os_code, 32);
}

}  // namespace
}  // namespace runner
