/*
 * Keeps a fixed table of running names and turns it into one line of text. Each CrashNoteEntry
 * claims a free slot when built and empties it when destroyed; with no slot free it raises a
 * shared counter instead. crash_note_text walks the table with atomic loads and writes only into
 * the caller's buffer.
 */
#include "platform/crash_note.h"

#include <array>
#include <atomic>

namespace platform {
namespace {

// Room for the tests of a wide machine; more at once are counted.
constexpr std::size_t kSlots = 256;

// Plain atomics only: the handlers read them in a signal handler.
std::array<std::atomic<const char*>, kSlots> g_running{};
std::atomic<int> g_unlisted{0};

static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Appends to a fixed buffer and counts what did not fit.
class NoteWriter {
 public:
  NoteWriter(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

  bool fits(std::size_t length) const { return length_ + length <= size_; }

  void append(std::string_view text) {
    for (const char c : text) {
      if (length_ == size_) return;
      buffer_[length_++] = c;
    }
  }

  void append_number(int value) {
    char digits[12];
    std::size_t count = 0;
    // Digits come out lowest first, so 120 is stored as 0, 2, 1 and appended from the end; testing
    // after the body lets zero print one digit.
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < sizeof digits);
    while (count > 0)
      append(std::string_view(&digits[--count], 1));
  }

  std::size_t length() const { return length_; }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

std::size_t text_length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0')
    ++length;
  return length;
}

}  // namespace

CrashNoteEntry::CrashNoteEntry(const char* name) : slot_(-1) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const char* empty = nullptr;
    // Succeeds only on a null slot, so two threads cannot claim the same one. A failure overwrites
    // `empty`, hence its reset on each pass.
    if (g_running[i].compare_exchange_strong(empty, name)) {
      slot_ = static_cast<int>(i);
      return;
    }
  }
  g_unlisted.fetch_add(1);
}

CrashNoteEntry::~CrashNoteEntry() {
  if (slot_ < 0) {
    g_unlisted.fetch_sub(1);
  } else {
    g_running[static_cast<std::size_t>(slot_)].store(nullptr);
  }
}

std::size_t crash_note_text(char* buffer, std::size_t size) {
  static constexpr std::string_view kIntro =
      "note: running when the process ended: ";
  // Room kept for ", and NNNNNNNNNN more\n".
  static constexpr std::size_t kTail = 24;
  NoteWriter note(buffer, size);
  int more = g_unlisted.load();
  bool first = true;
  for (const std::atomic<const char*>& slot : g_running) {
    const char* name = slot.load();
    if (name == nullptr) continue;
    const std::size_t length = text_length(name);
    // A name goes in only if the tail still fits after it, so the closing count is not cut off.
    // With 100 bytes, the 38-byte intro and a 23-byte name need 85 and fit; 61 are then used, and
    // a 29-byte name needing 55 is counted instead.
    const std::size_t needed = (first ? kIntro.size() : 2) + length + kTail;
    if (!note.fits(needed)) {
      ++more;
      continue;
    }
    note.append(first ? kIntro : ", ");
    note.append(std::string_view(name, length));
    first = false;
  }
  if (first && more == 0) return 0;
  // Tests are running but no name was written: the count alone follows the intro.
  if (first) {
    if (!note.fits(kIntro.size() + kTail)) return 0;
    note.append(kIntro);
    note.append_number(more);
    note.append(more == 1 ? " test\n" : " tests\n");
    return note.length();
  }
  if (more > 0) {
    note.append(", and ");
    note.append_number(more);
    note.append(" more");
  }
  note.append("\n");
  return note.length();
}

}  // namespace platform
