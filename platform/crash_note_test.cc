#include "platform/crash_note.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

namespace platform {
namespace {

std::string note(std::size_t size = 4096) {
  std::vector<char> buffer(size);
  return std::string(buffer.data(), crash_note_text(buffer.data(), size));
}

TEST(CrashNote, NamesTheRunningTestsOnly) {
  EXPECT_EQ(note(), "");
  {
    const CrashNoteEntry first("first_test");
    {
      const CrashNoteEntry second("second_test");
      EXPECT_EQ(note(),
                "note: running when the process ended: first_test, "
                "second_test\n");
    }
    EXPECT_EQ(note(), "note: running when the process ended: first_test\n");
  }
  EXPECT_EQ(note(), "");
}

TEST(CrashNote, CountsWhatDoesNotFit) {
  // More tests at once than the table holds: the rest are counted.
  std::vector<std::unique_ptr<CrashNoteEntry>> entries;
  entries.reserve(300);
  for (int i = 0; i < 300; ++i)
    entries.push_back(std::make_unique<CrashNoteEntry>("t"));
  const std::string whole = note();
  EXPECT_NE(whole.find(": t, t, t"), std::string::npos) << whole;
  EXPECT_NE(whole.find(", and 44 more\n"), std::string::npos) << whole;
  entries.clear();

  // A buffer too small for every name.
  const CrashNoteEntry a("a_rather_long_test_name");
  const CrashNoteEntry b("another_rather_long_test_name");
  EXPECT_EQ(note(100),
            "note: running when the process ended: a_rather_long_test_name, "
            "and 1 more\n");
  EXPECT_EQ(note(40), "");
}

// The status a death test's child ended with, kept by its predicate.
int g_status = 0;
bool keep_status(int status) {
  g_status = status;
  return true;
}

void crash_by_abort() {
  std::abort();
}
// A store to a page without access: a real fault, which the undefined
// behaviour sanitizer does not stop first, as it stops a null pointer.
void crash_by_fault() {
  void* page =
      ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  *static_cast<volatile int*>(page) = 1;
}
void crash_by_signal() {
  (void)std::raise(SIGSEGV);
}

TEST(CrashNoteDeathTest, WritesTheNoteAndEndsAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    void (*crash)();
  } kCases[] = {
      {"abort", crash_by_abort},
      {"fault", crash_by_fault},
      {"signal", crash_by_signal},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.crash(), keep_status, "");
    const int plain = g_status;
    EXPECT_EXIT(
        {
          install_crash_note();
          const CrashNoteEntry running("crashing_test");
          c.crash();
        },
        keep_status, "note: running when the process ended: crashing_test\n");
    EXPECT_EQ(g_status, plain);
  }
}

}  // namespace
}  // namespace platform
