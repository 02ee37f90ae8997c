/*
 * Asks ncurses what it reads and writes for a terminal name, as a standard to compare another
 * reader with. compute() loads the description into the library's global current terminal, copies
 * the capabilities out, expands the colour and reset strings and frees the terminal. It runs in
 * the calling process or in a forked child, which sends the result through a pipe as a flag byte
 * and length-prefixed texts. The child's writes and the parent's reads must keep the same field
 * order.
 */
#include "runner/terminfo/testing/ncurses_reference.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include <fcntl.h>
#include <sys/wait.h>
#include <term.h>
#include <unistd.h>

namespace runner::support {
namespace {

// tputs takes a bare function with no context argument, so append_char finds its target here. It
// is set only while padded() runs, so two threads must not be in padded() at once.
std::string* g_padded = nullptr;

int append_char(int c) {
  g_padded->push_back(static_cast<char>(c));
  return c;
}

// What the library's tools write for a string: tputs handles the delay
// requests (without a baud rate, it drops them).
std::string padded(const char* text) {
  std::string out;
  g_padded = &out;
  tputs(text, 1, append_char);
  g_padded = nullptr;
  return out;
}

bool valid(const char* text) {
  // The library marks a cancelled string with the address -1, so the
  // comparison needs that address.
  return text != nullptr &&
         // NOLINTNEXTLINE(performance-no-int-to-ptr)
         text != reinterpret_cast<const char*>(static_cast<std::intptr_t>(-1));
}

const char* string_cap(const char* name) {
  return tigetstr(const_cast<char*>(name));  // NOLINT: a C interface
}

// Keeps printable ASCII and writes other bytes as \x and two hex digits, so the bytes ESC [ m
// print as \x1b[m. The backslash is escaped too, as \x5c, so different strings never print alike.
std::string visible(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ColourSequences& s) {
  if (!s.accepted) return os << "(refused)";
  os << "colors " << s.colors;
  for (std::size_t i = 0; i < s.capabilities.size(); ++i) {
    if (s.capabilities[i].has_value()) {
      os << " " << kColourCapabilities[i] << "=[" << visible(*s.capabilities[i])
         << "]";
    }
  }
  os << " foreground";
  for (const std::string& fg : s.foreground)
    os << " [" << visible(fg) << "]";
  return os << " reset [" << visible(s.reset) << "]";
}

namespace {

ColourSequences compute(const std::string& name) {
  ColourSequences s;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = 0;
  // Given a status pointer, setupterm reports failure through its result; without one it would
  // print a message and exit the process.
  const int result = setupterm(name.c_str(), null_fd, &status);
  ::close(null_fd);
  // 0 is the library's OK. Status 1 with an error is a hard-copy or a "not
  // really generic" terminal: the library still loads it, and its tools use it.
  if ((result != 0 && status != 1) || cur_term == nullptr) return s;
  s.accepted = true;
  const int colors = tigetnum(const_cast<char*>("colors"));  // NOLINT
  // Both -1 and -2 become -1, but a lower value such as -3 is kept, as TermInfo keeps other
  // negative numbers.
  s.colors = colors < 0 && colors >= -2 ? -1 : colors;
  // The values are copied into strings because the library's pointers do not outlive del_curterm
  // below.
  for (std::size_t i = 0; i < kColourCapabilities.size(); ++i) {
    const char* cap = string_cap(kColourCapabilities[i]);
    if (valid(cap)) s.capabilities[i] = cap;
  }
  const char* setaf = string_cap("setaf");
  const bool has_colour = valid(setaf) && valid(string_cap("setab"));
  for (std::size_t i = 0; i < kReportColors.size(); ++i) {
    // With colors at 2, only colour 1 is expanded and the other two stay empty; a negative count
    // skips all three.
    if (!has_colour || kReportColors[i] >= colors) continue;
    const char* expanded = tiparm(setaf, kReportColors[i]);
    if (expanded != nullptr) s.foreground[i] = padded(expanded);
  }
  for (const char* cap_name : {"sgr0", "sgr", "op"}) {
    const char* cap = string_cap(cap_name);
    if (!valid(cap)) continue;
    if (std::string_view(cap_name) == "sgr") {
      // sgr takes nine attribute switches; all zero asks for every attribute to be off.
      const char* expanded = tiparm(cap, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      if (expanded != nullptr) s.reset = padded(expanded);
    } else {
      s.reset = padded(cap);
    }
    break;
  }
  del_curterm(cur_term);
  return s;
}

// Writes the length in decimal, a colon, then the bytes, so a text may itself hold colons or any
// other byte: "a:b" becomes "3:a:b".
void put_text(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

bool get_text(std::string_view& in, std::string* text) {
  const std::size_t colon = in.find(':');
  if (colon == std::string_view::npos) return false;
  std::size_t size = 0;
  for (const char c : in.substr(0, colon)) {
    size = size * 10 + static_cast<std::size_t>(c - '0');
  }
  if (in.size() - colon - 1 < size) return false;
  *text = std::string(in.substr(colon + 1, size));
  in.remove_prefix(colon + 1 + size);
  return true;
}

}  // namespace

ColourSequences ncurses_sequences(const std::string& name) {
  return compute(name);
}

std::optional<ColourSequences> isolated_ncurses_sequences(
    const std::string& name) {
  // In a child process: damaged files can make the library itself corrupt
  // its heap, and a crash there must not end the test.
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    const ColourSequences s = compute(name);
    std::string out(s.accepted ? "1" : "0");
    put_text(out, std::to_string(s.colors));
    for (const std::optional<std::string>& cap : s.capabilities) {
      // The sign keeps a present but empty capability, "+", apart from an absent one, "-".
      put_text(out, cap.has_value() ? "+" + *cap : "-");
    }
    for (const std::string& fg : s.foreground)
      put_text(out, fg);
    put_text(out, s.reset);
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string in;
  char buffer[4096];
  // Reads to the end before waiting: a child with more output than the pipe holds would block in
  // write while the parent blocked in waitpid. The end is seen only because the parent has closed
  // its own write end.
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      in.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A crash shows as death by a signal, a failed write as exit status 1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.empty()) {
    return std::nullopt;
  }
  ColourSequences s;
  s.accepted = in[0] == '1';
  std::string_view rest(in);
  rest.remove_prefix(1);
  std::string text;
  if (!get_text(rest, &text)) return std::nullopt;
  s.colors = std::stoi(text);
  for (std::optional<std::string>& cap : s.capabilities) {
    if (!get_text(rest, &text) || text.empty()) return std::nullopt;
    if (text[0] == '+') cap = text.substr(1);
  }
  for (std::string& fg : s.foreground) {
    if (!get_text(rest, &fg)) return std::nullopt;
  }
  if (!get_text(rest, &s.reset)) return std::nullopt;
  return s;
}

}  // namespace runner::support
