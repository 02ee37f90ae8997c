// Differences between an expected and an actual text or byte sequence, as
// people read them in a failure report.
#ifndef TEXT_DIFF_H_
#define TEXT_DIFF_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace textkit {

// A unified line diff of `expected` (the "---" side) and `actual` (the "+++"
// side), empty when the two are equal. Lines end after each line feed; a
// last line without one is followed by "\ No newline at end of file". Hunks
// keep `context` unchanged lines around each change, and their headers count
// lines from 1 ("@@ -3,4 +3,5 @@"; a count of 1 is left out, an empty side
// names the line before it with a count of 0).
//
// Every line is shown with its invisible characters made visible, so that
// two lines that differ only there never look alike: tab and carriage
// return as `\t` and `\r`, the other C0 controls and DEL as `\xNN`; the C1
// controls, no-break and zero-width spaces, the soft hyphen, direction marks
// and embeddings, the word joiner, the line and paragraph separators and the
// byte order mark as `\u{XXXX}`; a byte that starts no UTF-8 sequence as
// `\xNN`. The line feed itself is not shown; a backslash stays as it is.
std::string unified_line_diff(std::string_view expected,
                              std::string_view actual,
                              std::string_view expected_label,
                              std::string_view actual_label,
                              std::size_t context = 3);

// One line of text with its invisible characters made visible (as above).
std::string visible_line(std::string_view line);

// Where two byte sequences first differ, empty when they are equal:
//   first difference at byte 5 (0x5); expected 10 bytes, actual 11 bytes
//     expected: 48 65 6c 6c 6f [20] 77 6f 72 6c  |Hello world|
//     actual:   48 65 6c 6c 6f [2c] 20 77 6f 72  |Hello, wor|
// Up to `context` bytes are shown on each side of the first difference; the
// differing byte is bracketed, a side that ends there shows "[end]", and the
// text column shows printable ASCII as itself and every other byte as '.'.
std::string first_byte_difference(std::string_view expected,
                                  std::string_view actual,
                                  std::size_t context = 8);

}  // namespace textkit

#endif  // TEXT_DIFF_H_
