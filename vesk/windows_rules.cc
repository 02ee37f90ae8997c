/*
 * Pure decisions on strings and numbers: nothing here calls the system or keeps state, so each
 * answer depends on the arguments alone. Device names and case twins are both matched through one
 * ASCII-only comparison, while owners are compared as exact SID text.
 */
#include "vesk/windows_rules.h"

#include <algorithm>
#include <array>

namespace vesk::winrules {
namespace {

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_but_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first: this std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

bool is_device_name(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN",
                                                             "AUX", "NUL"};
  for (std::string_view name : kPlain) {
    if (same_but_case(stem, name)) return true;
  }
  // Exactly one digit may follow: "com1" matches, "com10" is too long. The size test also guards
  // stem[3].
  return stem.size() == 4 &&
         (same_but_case(stem.substr(0, 3), "COM") ||
          same_but_case(stem.substr(0, 3), "LPT")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

std::string_view unusable_id_reason(std::string_view id) {
  // Without a dot, find gives npos and substr keeps the whole id; "nul.txt" is tested as "nul".
  if (is_device_name(id.substr(0, id.find('.')))) {
    return "Windows reserves this name for a device";
  }
  if (!id.empty() && id.back() == '.') {
    return "on Windows an id may not end in '.'";
  }
  return {};
}

std::optional<std::string> case_twin(const std::vector<std::string>& names,
                                     std::string_view id) {
  std::optional<std::string> twin;
  for (const std::string& name : names) {
    // An exact match overrides a twin already found, so the loop cannot stop at the first twin.
    if (name == id) return std::nullopt;
    if (!twin && same_but_case(name, id)) twin = name;
  }
  return twin;
}

std::string private_descriptor(std::string_view user_sid) {
  const std::string sid(user_sid);
  // Protected: nothing is inherited from the parent, so what the folder
  // above allows others does not reach into the loft.
  return "O:" + sid + "D:P(A;OICI;FA;;;" + sid + ")";
}

bool owner_accepted(std::string_view owner, std::string_view user,
                    std::string_view token_owner) {
  // Two empty strings would compare equal, hence the emptiness tests.
  return (!user.empty() && owner == user) ||
         (!token_owner.empty() && owner == token_owner) ||
         owner == "S-1-5-32-544" || owner == "S-1-5-18";
}

ReparseRole reparse_role(std::uint32_t tag) {
  // Microsoft's tag layout: bit 29 marks a name surrogate.
  constexpr std::uint32_t kNameSurrogate = 0x20000000U;
  // IO_REPARSE_TAG_AF_UNIX, _LX_FIFO, _LX_CHR, _LX_BLK, _APPEXECLINK.
  static constexpr std::array<std::uint32_t, 5> kSpecial = {
      0x80000023U, 0x80000024U, 0x80000025U, 0x80000026U, 0x8000001BU};
  // 0xA000000C has bit 29 set and ends here; 0x80000023 goes on to the table.
  if (tag == 0 || (tag & kNameSurrogate) != 0) return ReparseRole::Link;
  if (std::find(kSpecial.begin(), kSpecial.end(), tag) != kSpecial.end()) {
    return ReparseRole::Special;
  }
  return ReparseRole::Data;
}

}  // namespace vesk::winrules
