/*
 * Compares two texts line by line, or two byte sequences byte by byte, and formats the result for
 * a failure report. For the line diff, both texts are split into views, edit_script turns them
 * into one list of steps covering every line of both sides, and the hunks are cut out of that list
 * and printed. The views point into the caller's texts, which must outlive the call. The byte
 * report is independent of this and shares only the hex helper.
 */
#include "text/diff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "text/utf8.h"

namespace textkit {
namespace {

// Beyond this many edits the middle of the two texts is shown as removed
// and added whole: the search keeps one row per edit, so its memory grows
// with the square of the edits.
constexpr std::ptrdiff_t kMaxEdits = 2000;

enum class OpKind : std::uint8_t {
  Equal,
  Delete,
  Insert
};

// One step of the edit script with the line positions before it.
struct Op {
  OpKind kind;
  // For an Insert, a_pos is the line of a in front of which the new line stands; for a Delete,
  // b_pos plays the same part in b. Hunk headers rely on this when one side is empty.
  std::size_t a_pos;
  std::size_t b_pos;
};

// The lines of `text`, each with its line feed; the last may lack one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    // Keeping the line feed in the view makes "b\n" and "b" unequal, so a missing final line feed
    // turns up as a change.
    const std::size_t end =
        feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

using Lines = std::vector<std::string_view>;

// The shortest edit script from a[a0, a1) to b[b0, b1) as Delete and Insert
// steps mixed with Equal ones, appended to *kinds in order; false when it
// needs more than kMaxEdits edits.
bool shortest_edits(const Lines& a, std::size_t a0, std::size_t a1,
                    const Lines& b, std::size_t b0, std::size_t b1,
                    std::vector<OpKind>* kinds) {
  const auto n = static_cast<std::ptrdiff_t>(a1 - a0);
  const auto m = static_cast<std::ptrdiff_t>(b1 - b0);
  // Deleting all n lines and inserting all m always works, so n + m edits are enough and the cap
  // is the only cause of failure.
  const std::ptrdiff_t max = std::min(n + m, kMaxEdits);
  // v[k + offset]: the furthest x on diagonal k; trace[d] keeps v over
  // [-d, d] after d edits, for the walk back.
  const std::ptrdiff_t offset = max + 1;
  // Covers diagonals -max-1 to max+1. The spare one at each end lets round 0 read diagonal 1 even
  // when max is 0.
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max + 3), 0);
  std::vector<std::vector<std::ptrdiff_t>> trace;
  const auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& {
    return v[static_cast<std::size_t>(k + offset)];
  };
  const auto same = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
    return a[a0 + static_cast<std::size_t>(x)] ==
           b[b0 + static_cast<std::size_t>(y)];
  };
  std::ptrdiff_t edits = -1;
  for (std::ptrdiff_t d = 0; d <= max && edits < 0; ++d) {
    // After d edits the diagonal has the parity of d. Round d therefore writes every second entry
    // and reads only those left by round d-1, which is why one array is enough.
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      // Either an insertion coming from diagonal k+1, which keeps x, or a deletion coming from
      // k-1, which adds one to x, whichever gets further; a tie goes to the deletion. In round 0
      // this reads the zero on diagonal 1 and starts at x = 0, y = 0.
      std::ptrdiff_t x = (k == -d || (k != d && at(k - 1) < at(k + 1)))
                             ? at(k + 1)
                             : at(k - 1) + 1;
      std::ptrdiff_t y = x - k;
      // Equal lines cost no edit, so the path follows them as far as they go.
      while (x < n && y < m && same(x, y)) {
        ++x;
        ++y;
      }
      at(k) = x;
      if (x >= n && y >= m) edits = d;
    }
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
  }
  // *kinds is still untouched here, so the caller can append its own replacement script.
  if (edits < 0) return false;

  std::vector<OpKind> reversed;
  std::ptrdiff_t x = n;
  std::ptrdiff_t y = m;
  // Walks from the end (n, m) back to the start, undoing one edit per turn. In the search the
  // equal run came after the edit, so going backwards it is emitted first.
  for (std::ptrdiff_t d = edits; d > 0; --d) {
    const std::vector<std::ptrdiff_t>& prev = trace[static_cast<size_t>(d - 1)];
    // trace[d-1] starts at diagonal -(d-1), hence the index k + d - 1.
    const auto prev_at = [&](std::ptrdiff_t k) {
      return prev[static_cast<std::size_t>(k + d - 1)];
    };
    const std::ptrdiff_t k = x - y;
    // Has to be the same test as in the search, ties included, or the walk would leave the path
    // that was recorded.
    const bool down = k == -d || (k != d && prev_at(k - 1) < prev_at(k + 1));
    const std::ptrdiff_t prev_k = down ? k + 1 : k - 1;
    const std::ptrdiff_t prev_x = prev_at(prev_k);
    const std::ptrdiff_t prev_y = prev_x - prev_k;
    const std::ptrdiff_t mid_x = down ? prev_x : prev_x + 1;
    while (x > mid_x) {
      reversed.push_back(OpKind::Equal);
      --x;
      --y;
    }
    reversed.push_back(down ? OpKind::Insert : OpKind::Delete);
    x = prev_x;
    y = prev_y;
  }
  // What is left is the equal run of round 0 on diagonal 0, where x and y are the same.
  for (; x > 0; --x)
    reversed.push_back(OpKind::Equal);
  kinds->insert(kinds->end(), reversed.rbegin(), reversed.rend());
  return true;
}

// The edit script from a to b with the positions before each step.
std::vector<Op> edit_script(const Lines& a, const Lines& b) {
  // Common lines at both ends are taken off before the search, which then sees only the middle.
  // For a, b, c against a, B, c the prefix and the suffix are 1 each and a single line per side is
  // searched.
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
    ++prefix;
  }
  std::size_t suffix = 0;
  // Subtracting the prefix keeps a line from being counted twice: for "x" against "x", "x" the
  // prefix takes the only line of the first text and the suffix stays 0.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
    ++suffix;
  }
  std::vector<OpKind> kinds(prefix, OpKind::Equal);
  const std::size_t a1 = a.size() - suffix;
  const std::size_t b1 = b.size() - suffix;
  if (!shortest_edits(a, prefix, a1, b, prefix, b1, &kinds)) {
    // Too many edits: the whole middle is removed and then added, which is longer than needed but
    // still a correct script.
    kinds.insert(kinds.end(), a1 - prefix, OpKind::Delete);
    kinds.insert(kinds.end(), b1 - prefix, OpKind::Insert);
  }
  kinds.insert(kinds.end(), suffix, OpKind::Equal);

  std::vector<Op> ops;
  ops.reserve(kinds.size());
  std::size_t a_pos = 0;
  std::size_t b_pos = 0;
  for (OpKind kind : kinds) {
    ops.push_back({kind, a_pos, b_pos});
    if (kind != OpKind::Insert) ++a_pos;
    if (kind != OpKind::Delete) ++b_pos;
  }
  return ops;
}

void append_hex_byte(std::string* out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out->push_back(kDigits[byte >> 4]);
  out->push_back(kDigits[byte & 0xF]);
}

// Takes decoded code points, not bytes. A C1 control encoded as two bytes is caught here, while a
// lone byte such as 0x85 is not valid UTF-8 and has been escaped before.
bool invisible(char32_t c) {
  return c == 0xA0 || c == 0xAD || c == 0x61C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x80 && c <= 0x9F);
}

// "-1,3" style ranges: the first line counted from 1, or the line before
// an empty range; a count of 1 left out.
std::string hunk_range(std::size_t start, std::size_t count) {
  // start counts from 0. Start 4 with count 5 gives "5,5", start 1 with count 1 gives "2", and
  // start 0 with count 0 gives "0,0".
  std::string text = std::to_string(count == 0 ? start : start + 1);
  if (count != 1) {
    // Appended piece by piece: `"," + std::to_string(count)` inserts into
    // the temporary, which g++ 12 at -O2 warns about (-Wrestrict) although
    // nothing overlaps.
    text += ',';
    text += std::to_string(count);
  }
  return text;
}

void append_line(std::string* out, char mark, std::string_view line) {
  const bool has_feed = !line.empty() && line.back() == '\n';
  out->push_back(mark);
  out->append(visible_line(has_feed ? line.substr(0, line.size() - 1) : line));
  out->push_back('\n');
  if (!has_feed) out->append("\\ No newline at end of file\n");
}

}  // namespace

std::string visible_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    char32_t code = 0;
    const std::size_t length = decode_utf8(line, pos, &code);
    const auto byte = static_cast<unsigned char>(line[pos]);
    // An undecodable byte is escaped alone and decoding resumes at the next byte, so the loop
    // advances even on broken input.
    if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
      if (byte == '\t') {
        out.append("\\t");
      } else if (byte == '\r') {
        out.append("\\r");
      } else {
        out.append("\\x");
        append_hex_byte(&out, byte);
      }
      ++pos;
      continue;
    }
    if (invisible(code)) {
      char text[16];
      std::snprintf(text, sizeof text, "\\u{%04X}",
                    static_cast<unsigned>(code));
      out.append(text);
    } else {
      out.append(line.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::string unified_line_diff(std::string_view expected,
                              std::string_view actual,
                              std::string_view expected_label,
                              std::string_view actual_label,
                              std::size_t context) {
  // Past this point the texts differ in at least one line, so the two label lines are followed by
  // at least one hunk.
  if (expected == actual) return {};
  const Lines a = split_lines(expected);
  const Lines b = split_lines(actual);
  const std::vector<Op> ops = edit_script(a, b);

  std::string out;
  out.append("--- ").append(expected_label).append("\n");
  out.append("+++ ").append(actual_label).append("\n");
  const auto is_change = [&](std::size_t i) {
    return ops[i].kind != OpKind::Equal;
  };
  std::size_t next = 0;
  while (true) {
    std::size_t first = next;
    while (first < ops.size() && !is_change(first))
      ++first;
    if (first == ops.size()) break;
    // Extend the hunk over changes whose gap is small enough that their
    // contexts would touch.
    std::size_t last = first;
    for (std::size_t i = first + 1; i < ops.size(); ++i) {
      if (!is_change(i)) continue;
      // With a context of 3, six unchanged lines between two changes keep them in one hunk and
      // seven split them.
      if (i - last - 1 > 2 * context) break;
      last = i;
    }
    // Never goes back before next, so no line is printed in two hunks. Comparing with a sum avoids
    // an unsigned subtraction below zero. A first change at step 7 with context 3 begins the hunk
    // at step 4.
    const std::size_t begin = first > next + context ? first - context : next;
    const std::size_t end = std::min(ops.size(), last + 1 + context);
    std::size_t a_count = 0;
    std::size_t b_count = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (ops[i].kind != OpKind::Insert) ++a_count;
      if (ops[i].kind != OpKind::Delete) ++b_count;
    }
    out.append("@@ -")
        .append(hunk_range(ops[begin].a_pos, a_count))
        .append(" +")
        .append(hunk_range(ops[begin].b_pos, b_count))
        .append(" @@\n");
    for (std::size_t i = begin; i < end; ++i) {
      switch (ops[i].kind) {
        case OpKind::Equal:
          append_line(&out, ' ', a[ops[i].a_pos]);
          break;
        case OpKind::Delete:
          append_line(&out, '-', a[ops[i].a_pos]);
          break;
        case OpKind::Insert:
          append_line(&out, '+', b[ops[i].b_pos]);
          break;
      }
    }
    next = end;
  }
  return out;
}

std::string first_byte_difference(std::string_view expected,
                                  std::string_view actual,
                                  std::size_t context) {
  if (expected == actual) return {};
  // The form with both ends stops at the shorter side, so when one sequence is a prefix of the
  // other the offset equals the shorter size.
  const auto mismatch = std::mismatch(expected.begin(), expected.end(),
                                      actual.begin(), actual.end());
  const auto offset =
      static_cast<std::size_t>(mismatch.first - expected.begin());
  const std::size_t begin = offset > context ? offset - context : 0;
  // May lie past the end of either side; the loop below limits it by each side's own size.
  const std::size_t end = offset + context + 1;

  std::string hex[2];
  std::string shown[2];
  const std::string_view sides[2] = {expected, actual};
  for (int side = 0; side < 2; ++side) {
    const std::string_view bytes = sides[side];
    for (std::size_t i = begin; i < std::min(end, bytes.size()); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (i != begin) hex[side].push_back(' ');
      if (i == offset) hex[side].push_back('[');
      append_hex_byte(&hex[side], byte);
      if (i == offset) hex[side].push_back(']');
      shown[side].push_back(
          byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
    }
    if (bytes.size() == offset) {
      hex[side].append(offset == begin ? "[end]" : " [end]");
    }
  }
  // The shorter hex column is padded so that the text columns line up: "61 62 [63]" gets one more
  // space than "61 62 [end]".
  const std::size_t width = std::max(hex[0].size(), hex[1].size());
  char head[128];
  std::snprintf(head, sizeof head,
                "first difference at byte %zu (0x%zx); expected %zu bytes, "
                "actual %zu bytes\n",
                offset, offset, expected.size(), actual.size());
  std::string out = head;
  const char* const names[2] = {"  expected: ", "  actual:   "};
  for (int side = 0; side < 2; ++side) {
    out.append(names[side]).append(hex[side]);
    out.append(width - hex[side].size(), ' ');
    out.append("  |").append(shown[side]).append("|\n");
  }
  return out;
}

}  // namespace textkit
