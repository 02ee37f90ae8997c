/*
 * Interprets the "%" language of terminal capabilities as a small stack machine. expand_capability
 * builds an Expander, whose run() copies plain bytes to the output and hands each "%" sequence to
 * percent(), which pushes numbers, calculates on them, picks a branch or pops a value and prints
 * it through convert(). These steps share one read position, one stack and one output, so each
 * helper leaves the position just past what it has read, and a false from percent() ends the
 * expansion with nothing. Delay requests are dropped from the finished text; literal_capability
 * does only this last step.
 */
#include "runner/terminfo/terminfo_expand.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace runner {
namespace {

// A value on the expansion stack: a number or a text. A plain struct rather
// than a variant, which g++ 12 at -O2 misreads as used uninitialized.
struct StackValue {
  StackValue(std::int32_t value) : number(value) {}  // NOLINT: implicit
  StackValue(std::string value)
      : is_text(true), text(std::move(value)) {}  // NOLINT
  bool is_text = false;
  std::int32_t number = 0;
  std::string text;
};

constexpr std::size_t kMaxStack = 64;
// Bounds the output and also a single width or precision, so that one short request such as
// "%9999d" cannot demand a huge fill.
constexpr std::size_t kMaxExpansion = 4096;

// Layout asked for by one conversion. Precision is optional because a given one, even 0, turns off
// zero fill for numbers.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
};

std::string format_number(std::int32_t value, char conversion,
                          const Spec& spec) {
  const bool negative = value < 0 && conversion == 'd';
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  // Negating as unsigned keeps the lowest value exact: INT32_MIN becomes 2147483648, which no
  // int32_t holds.
  if (negative) magnitude = 0U - magnitude;
  const unsigned base = conversion == 'o'                          ? 8U
                        : (conversion == 'x' || conversion == 'X') ? 16U
                                                                   : 10U;
  const char* digits =
      conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string body;
  do {
    body.insert(body.begin(), digits[magnitude % base]);
    magnitude /= base;
  } while (magnitude != 0);
  if (spec.precision.has_value() && body.size() < *spec.precision) {
    body.insert(0, *spec.precision - body.size(), '0');
  }
  std::string prefix;
  if (negative) {
    prefix = "-";
  } else if (conversion == 'd' && spec.plus) {
    prefix = "+";
  } else if (conversion == 'd' && spec.space) {
    prefix = " ";
  }
  if (spec.alternate && value != 0) {
    if (conversion == 'o' && body.front() != '0') prefix += "0";
    if (conversion == 'x') prefix += "0x";
    if (conversion == 'X') prefix += "0X";
  }
  std::string text = prefix + body;
  if (text.size() < spec.width) {
    const std::size_t fill = spec.width - text.size();
    if (spec.left) {
      text.append(fill, ' ');
    } else if (spec.zero && !spec.precision.has_value()) {
      // Zeros go after the prefix: -5 at width 4 becomes "-005", not "0-05".
      text.insert(prefix.size(), fill, '0');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  return text;
}

std::string format_string(const std::string& value, const Spec& spec) {
  std::string text = value;
  if (spec.precision.has_value() && text.size() > *spec.precision) {
    text.resize(*spec.precision);
  }
  if (text.size() < spec.width) {
    const std::size_t fill = spec.width - text.size();
    if (spec.left) {
      text.append(fill, ' ');
    } else {
      text.insert(0, fill, ' ');
    }
  }
  return text;
}

// Expands one capability once: the position, stack, variables and the changes %i makes to the
// parameters stay after run(). The capability is viewed, not copied, so its text must outlive the
// object.
class Expander {
 public:
  Expander(std::string_view cap, std::span<const int> params) : cap_(cap) {
    for (std::size_t i = 0; i < params.size() && i < params_.size(); ++i) {
      params_[i] = static_cast<std::int32_t>(params[i]);
    }
  }

  std::optional<std::string> run() {
    while (pos_ < cap_.size()) {
      const char c = cap_[pos_++];
      if (c != '%') {
        out_ += c;
      } else if (!percent()) {
        return std::nullopt;
      }
      // Checked after each step, so the last step may overshoot before it is refused; exactly 4096
      // bytes still pass.
      if (out_.size() > kMaxExpansion) return std::nullopt;
    }
    return out_;
  }

 private:
  bool push(StackValue value) {
    if (stack_.size() >= kMaxStack) return false;
    stack_.push_back(std::move(value));
    return true;
  }
  bool pop_int(std::int32_t* value) {
    if (stack_.empty()) return false;
    if (stack_.back().is_text) return false;
    *value = stack_.back().number;
    stack_.pop_back();
    return true;
  }
  bool pop_string(std::string* value) {
    if (stack_.empty()) return false;
    if (!stack_.back().is_text) return false;
    *value = std::move(stack_.back().text);
    stack_.pop_back();
    return true;
  }
  bool next(char* c) {
    if (pos_ >= cap_.size()) return false;
    *c = cap_[pos_++];
    return true;
  }

  static bool binary(char op, std::int32_t a, std::int32_t b,
                     std::int32_t* result) {
    // Wrapping arithmetic in unsigned, as terminals expect no traps.
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    switch (op) {
      case '+':
        *result = static_cast<std::int32_t>(ua + ub);
        return true;
      case '-':
        *result = static_cast<std::int32_t>(ua - ub);
        return true;
      case '*':
        *result = static_cast<std::int32_t>(ua * ub);
        return true;
      // Division by zero and INT32_MIN / -1 are undefined in C++, so both give 0 here and in the
      // remainder below.
      case '/':
        *result = (b == 0 || (a == INT32_MIN && b == -1)) ? 0 : a / b;
        return true;
      case 'm':
        *result = (b == 0 || (a == INT32_MIN && b == -1)) ? 0 : a % b;
        return true;
      case '&':
        *result = static_cast<std::int32_t>(ua & ub);
        return true;
      case '|':
        *result = static_cast<std::int32_t>(ua | ub);
        return true;
      case '^':
        *result = static_cast<std::int32_t>(ua ^ ub);
        return true;
      case '=':
        *result = a == b ? 1 : 0;
        return true;
      case '>':
        *result = a > b ? 1 : 0;
        return true;
      case '<':
        *result = a < b ? 1 : 0;
        return true;
      case 'A':
        *result = (a != 0 && b != 0) ? 1 : 0;
        return true;
      case 'O':
        *result = (a != 0 || b != 0) ? 1 : 0;
        return true;
      default:
        return false;
    }
  }

  // Skips to the matching %e (when `to_else`) or %; of the current level.
  // Old descriptions leave the last conditional open: the end of the string
  // closes it, as it does in the reference library.
  bool skip(bool to_else) {
    // Counts the conditionals opened inside the skipped part, whose own %e and %; must not end the
    // skip. In "%?%p1%t%?%p2%tboth%;%eneither%;" with a first parameter of 0, the inner %; lowers
    // the depth from 1 to 0 and the %e after it is the match.
    int depth = 0;
    while (pos_ < cap_.size()) {
      if (cap_[pos_++] != '%') continue;
      if (pos_ >= cap_.size()) return true;
      const char c = cap_[pos_++];
      if (c == '?') {
        ++depth;
      } else if (c == ';') {
        if (depth == 0) return true;
        --depth;
      } else if (c == 'e' && depth == 0 && to_else) {
        return true;
      }
    }
    return true;
  }

  bool formatted(Spec spec) {
    char c = 0;
    if (!next(&c)) return false;
    // Flags may come in any order and repeat, but must precede the width; a 0 read after them is
    // the zero flag and not a width digit.
    while (c == '-' || c == '+' || c == ' ' || c == '#') {
      if (c == '-') spec.left = true;
      if (c == '+') spec.plus = true;
      if (c == ' ') spec.space = true;
      if (c == '#') spec.alternate = true;
      if (!next(&c)) return false;
    }
    if (c == '0') {
      spec.zero = true;
      if (!next(&c)) return false;
    }
    while (c >= '0' && c <= '9') {
      spec.width = spec.width * 10 + static_cast<std::size_t>(c - '0');
      // Testing after each digit stops a long run of digits well before size_t could overflow.
      if (spec.width > kMaxExpansion || !next(&c)) return false;
    }
    if (c == '.') {
      std::size_t precision = 0;
      if (!next(&c)) return false;
      while (c >= '0' && c <= '9') {
        precision = precision * 10 + static_cast<std::size_t>(c - '0');
        if (precision > kMaxExpansion || !next(&c)) return false;
      }
      spec.precision = precision;
    }
    return convert(c, spec);
  }

  bool convert(char c, const Spec& spec) {
    if (c == 's') {
      std::string text;
      if (!pop_string(&text)) return false;
      out_ += format_string(text, spec);
      return true;
    }
    if (c == 'd' || c == 'o' || c == 'x' || c == 'X') {
      std::int32_t value = 0;
      if (!pop_int(&value)) return false;
      out_ += format_number(value, c, spec);
      return true;
    }
    return false;
  }

  bool percent() {
    char c = 0;
    if (!next(&c)) return false;
    switch (c) {
      case '%':
        out_ += '%';
        return true;
      case 'c': {
        std::int32_t value = 0;
        if (!pop_int(&value)) return false;
        out_ += static_cast<char>(static_cast<unsigned char>(value & 0xFF));
        return true;
      }
      case 's':
      case 'd':
      case 'o':
      case 'x':
      case 'X':
        return convert(c, Spec{});
      case ':':
        return formatted(Spec{});
      case 'p': {
        char digit = 0;
        if (!next(&digit) || digit < '1' || digit > '9') return false;
        // Pushes a copy, so a parameter can be read repeatedly; one the caller left out is 0.
        return push(params_[static_cast<std::size_t>(digit - '1')]);
      }
      case 'P':
      case 'g': {
        char name = 0;
        if (!next(&name)) return false;
        // Both sets of variables begin at 0 with each Expander, so reading one that was never set
        // pushes 0.
        std::int32_t* slot = nullptr;
        if (name >= 'a' && name <= 'z') {
          slot = &dynamic_[static_cast<std::size_t>(name - 'a')];
        } else if (name >= 'A' && name <= 'Z') {
          slot = &static_[static_cast<std::size_t>(name - 'A')];
        } else {
          return false;
        }
        if (c == 'g') return push(*slot);
        return pop_int(slot);
      }
      case '\'': {
        char value = 0;
        char close = 0;
        if (!next(&value) || !next(&close) || close != '\'') return false;
        // Through unsigned char, a byte from 0x80 up becomes 128 to 255 rather than a negative
        // number.
        return push(
            static_cast<std::int32_t>(static_cast<unsigned char>(value)));
      }
      case '{': {
        std::int64_t value = 0;
        char digit = 0;
        if (!next(&digit)) return false;
        bool any = false;
        while (digit >= '0' && digit <= '9') {
          value = value * 10 + (digit - '0');
          if (value > INT32_MAX || !next(&digit)) return false;
          any = true;
        }
        if (!any || digit != '}') return false;
        return push(static_cast<std::int32_t>(value));
      }
      case 'l': {
        std::string text;
        if (!pop_string(&text)) return false;
        return push(static_cast<std::int32_t>(text.size()));
      }
      case '!':
      case '~': {
        std::int32_t value = 0;
        if (!pop_int(&value)) return false;
        return push(c == '!' ? (value == 0 ? 1 : 0) : ~value);
      }
      case 'i':
        // Changes the stored parameters, so only later %p reads see it: "%i%p1%d;%p2%dH" with 4
        // and 9 gives "5;10H". The unsigned sum wraps at INT32_MAX instead of overflowing.
        params_[0] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(params_[0]) + 1U);
        params_[1] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(params_[1]) + 1U);
        return true;
      // No nesting is recorded while running; only skip() has to match these markers.
      case '?':
      case ';':
        return true;
      case 't': {
        std::int32_t value = 0;
        if (!pop_int(&value)) return false;
        // On 0, reading goes on after the matching %e, where a further condition with its own %t
        // may stand; this is how else-if chains work.
        return value != 0 || skip(true);
      }
      case 'e':
        // A %e met while running ends the branch just taken, so the alternatives up to the
        // matching %; are passed over.
        return skip(false);
      default:
        break;
    }
    if (c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9')) {
      // Steps back so that formatted() reads this character itself. "-" and "+" are not in the
      // test, as they are operators here and become flags only after "%:".
      --pos_;
      return formatted(Spec{});
    }
    std::int32_t b = 0;
    std::int32_t a = 0;
    std::int32_t result = 0;
    // The right operand was pushed last and comes off first: 9, then 8, then "%-" gives 9 - 8 = 1.
    if (!pop_int(&b) || !pop_int(&a) || !binary(c, a, b, &result)) return false;
    return push(result);
  }

  std::string_view cap_;
  std::size_t pos_ = 0;
  std::array<std::int32_t, 9> params_{};
  std::array<std::int32_t, 26> dynamic_{};
  std::array<std::int32_t, 26> static_{};
  std::vector<StackValue> stack_;
  std::string out_;
};

bool is_padding_char(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '*' || c == '/';
}

// Drops delay requests such as "$<2>" or "$<5*/>": they ask the writer to
// pause for slow terminals and must never reach the screen as text.
std::string without_padding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "$<") == 0) {
      std::size_t j = i + 2;
      while (j < text.size() && is_padding_char(text[j]))
        ++j;
      // Needs at least one padding character and the closing ">", so "$<>" and "$<x>" stay as
      // text.
      if (j > i + 2 && j < text.size() && text[j] == '>') {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

std::optional<std::string> expand_capability(std::string_view capability,
                                             std::span<const int> params) {
  std::optional<std::string> expanded = Expander(capability, params).run();
  if (!expanded.has_value()) return std::nullopt;
  // Padding goes after expansion, so a delay computed from a parameter is dropped too: "$<%p1%d>"
  // with 5 becomes "$<5>" and then nothing.
  return without_padding(*expanded);
}

std::string literal_capability(std::string_view capability) {
  return without_padding(capability);
}

}  // namespace runner
