// The names of the tests running in this process, kept where a crash can
// still read them: when the process is about to die (abort, a fatal signal, an
// unhandled exception), standard error gets one line naming them.
#ifndef PLATFORM_CRASH_NOTE_H_
#define PLATFORM_CRASH_NOTE_H_

#include <cstddef>
#include <string_view>

namespace platform {

// Installs the last-words handlers once per process (later calls do
// nothing). On POSIX they catch SIGABRT, SIGSEGV, SIGBUS, SIGFPE and SIGILL;
// on Windows abort() and unhandled exceptions. Each writes the note when at
// least one test is running, then lets the handler it replaced (or the
// default action) end the process, so the exit status stays what it was.
void install_crash_note();

// Keeps `name` in the note while the scope lives; the text must outlive the
// scope. Any thread. When more tests run at once than the note has room for,
// the note counts the rest.
class CrashNoteEntry {
 public:
  explicit CrashNoteEntry(const char* name);
  ~CrashNoteEntry();
  CrashNoteEntry(const CrashNoteEntry&) = delete;
  CrashNoteEntry& operator=(const CrashNoteEntry&) = delete;
  CrashNoteEntry(CrashNoteEntry&&) = delete;
  CrashNoteEntry& operator=(CrashNoteEntry&&) = delete;

 private:
  int slot_;  // -1: no room, counted instead
};

// The note as the handlers write it, into `buffer`: "note: running when the
// process ended: a, b\n" ("..., and 3 more" when names did not fit the table
// or the buffer); empty when no test runs. Async-signal-safe: no allocation,
// no lock. Returns the length.
std::size_t crash_note_text(char* buffer, std::size_t size);

// The note written to standard error with the system's plain write; for the
// handlers. Async-signal-safe.
void write_crash_note();

}  // namespace platform

#endif  // PLATFORM_CRASH_NOTE_H_
