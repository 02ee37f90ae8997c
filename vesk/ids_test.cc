/*
 * Checks which ids are accepted and how ids are escaped for messages, against fixed inputs.
 */
#include "vesk/ids.h"

#include <string>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(IdsTest, AcceptsOnlySafeShortNames) {
  const struct {
    // Holds a std::string, not a C string, so the case built with an explicit length of 3 keeps
    // its embedded NUL byte.
    std::string id;
    bool valid;
  } kCases[] = {
      {"a", true},
      {"testid", true},
      {"A.b_c-9", true},
      {"9lives", true},
      {std::string(64, 'x'), true},
      {std::string(65, 'x'), false},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"-dash", false},
      {"_under", false},
      {"a/b", false},
      {"../x", false},
      {"a b", false},
      {" a", false},
      {"a\n", false},
      {"a\t", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},
      {"a:b", false},
      {"a\\b", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(printable_id(c.id));
    EXPECT_EQ(is_valid_id(c.id), c.valid);
  }
}

TEST(IdsTest, PrintableIdEscapesEverythingButPlainAscii) {
  EXPECT_EQ(printable_id("foobar"), "foobar");
  // The backslash itself becomes \x5c, so an id containing the text \x0a cannot pass for an
  // escaped newline.
  EXPECT_EQ(printable_id("a\nb\\c\x1b\xff"), "a\\x0ab\\x5cc\\x1b\\xff");
  EXPECT_EQ(printable_id(std::string(81, 'y')), std::string(80, 'y') + "...");
}

}  // namespace
}  // namespace vesk
