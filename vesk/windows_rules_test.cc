// The rules of the Windows build, checked on every system: what they decide
// cannot be shown under emulation (wine keeps POSIX ownership) and must hold
// on a real Windows machine.
#include "vesk/windows_rules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vesk::winrules {
namespace {

TEST(WindowsRulesTest, DeviceNamesAndTrailingDotsAreNoIds) {
  const struct {
    const char* id;
    bool usable;
  } kCases[] = {
      {"CON", false},     {"con", false},     {"Nul", false},  {"aux", false},
      {"PRN", false},     {"com1", false},    {"LPT9", false}, {"COM0", false},
      {"nul.txt", false}, {"con.a.b", false}, {"a.", false},   {"peer.", false},
      {"cons", true},     {"com", true},      {"com10", true}, {"lpt1x", true},
      {"xcon", true},     {"a.con", true},    {"com1_", true}, {"nul-1", true},
      {"alice", true},    {"a.b", true},      {"COMA", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(unusable_id_reason(c.id).empty(), c.usable);
  }
  EXPECT_EQ(unusable_id_reason("NUL"),
            "Windows reserves this name for a device");
  EXPECT_EQ(unusable_id_reason("x."), "on Windows an id may not end in '.'");
}

TEST(WindowsRulesTest, CaseTwinIsTheExistingNameThatDiffersOnlyInCase) {
  const std::vector<std::string> loft = {"Alice", "bob", "carol.x"};
  EXPECT_EQ(case_twin(loft, "alice"), "Alice");
  EXPECT_EQ(case_twin(loft, "ALICE"), "Alice");
  EXPECT_EQ(case_twin(loft, "BOB"), "bob");
  EXPECT_EQ(case_twin(loft, "Carol.X"), "carol.x");
  // Its own name, or no name of that spelling at all: no twin.
  EXPECT_EQ(case_twin(loft, "Alice"), std::nullopt);
  EXPECT_EQ(case_twin(loft, "alicex"), std::nullopt);
  EXPECT_EQ(case_twin(loft, "dave"), std::nullopt);
  EXPECT_EQ(case_twin({}, "a"), std::nullopt);
  // A folder that holds both spellings (per-folder case sensitivity):
  // the exact one is the perch, wherever it is listed.
  EXPECT_EQ(case_twin({"ALICE", "alice"}, "alice"), std::nullopt);
  // Only ASCII letters fold: '-' and '_' differ.
  EXPECT_EQ(case_twin({"a-b"}, "a_b"), std::nullopt);
}

TEST(WindowsRulesTest, WhatTheToolCreatesIsOwnedByTheUser) {
  // The owner is named, so a folder made from an elevated prompt is the
  // user's and not the Administrators group's.
  EXPECT_EQ(private_descriptor("S-1-5-21-1-2-3-1001"),
            "O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)");
}

TEST(WindowsRulesTest, OwnerRule) {
  const std::string user = "S-1-5-21-1-2-3-1001";
  const struct {
    std::string owner;
    std::string token_owner;
    bool accepted;
  } kCases[] = {
      {user, user, true},
      // Made elevated (by an older build): owned by the Administrators
      // group, used later without elevation.
      {"S-1-5-32-544", user, true},
      {"S-1-5-18", user, true},
      // Elevated now, with the Administrators group as default owner.
      {"S-1-5-32-544", "S-1-5-32-544", true},
      {user, "S-1-5-32-544", true},
      // Another user, Users, Everyone, creator owner: refused.
      {"S-1-5-21-1-2-3-1002", user, false},
      {"S-1-5-32-545", user, false},
      {"S-1-1-0", user, false},
      {"S-1-3-0", user, false},
      {"?", user, false},
      {"", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.owner + " / " + c.token_owner);
    EXPECT_EQ(owner_accepted(c.owner, user, c.token_owner), c.accepted);
  }
}

// Only what names another entry is refused as a link: a folder synced by
// a cloud client, or a file the system compressed, is the folder or file it
// is.
TEST(WindowsRulesTest, ReparseTagRule) {
  const struct {
    const char* what;
    std::uint32_t tag;
    ReparseRole role;
  } kCases[] = {
      {"tag not read", 0, ReparseRole::Link},
      {"symbolic link", 0xA000000CU, ReparseRole::Link},
      {"junction or mount point", 0xA0000003U, ReparseRole::Link},
      {"link of the Linux subsystem", 0xA000001DU, ReparseRole::Link},
      {"projected file system tombstone", 0xA0000022U, ReparseRole::Link},
      {"socket", 0x80000023U, ReparseRole::Special},
      {"fifo of the Linux subsystem", 0x80000024U, ReparseRole::Special},
      {"character device", 0x80000025U, ReparseRole::Special},
      {"block device", 0x80000026U, ReparseRole::Special},
      {"app execution alias", 0x8000001BU, ReparseRole::Special},
      {"cloud placeholder", 0x9000001AU, ReparseRole::Data},
      {"cloud placeholder, sixth kind", 0x9000601AU, ReparseRole::Data},
      {"OneDrive", 0x80000021U, ReparseRole::Data},
      {"compressed (WOF)", 0x80000017U, ReparseRole::Data},
      {"deduplicated", 0x80000013U, ReparseRole::Data},
      {"storage sync", 0x8000001EU, ReparseRole::Data},
      {"hierarchical storage", 0xC0000004U, ReparseRole::Data},
      {"projected file system", 0x9000001CU, ReparseRole::Data},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reparse_role(c.tag), c.role);
  }
}

}  // namespace
}  // namespace vesk::winrules
