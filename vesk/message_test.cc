/*
 * Checks the message format from both sides. The first tests fix the exact bytes of an encoded
 * message and send varied bodies through encoding and parsing. The next ones damage a good file by
 * cutting it short or changing one byte, and a table of files built by hand then pairs each broken
 * rule with the reason the parser must give. The last test checks the checksum function by itself.
 */
#include "vesk/message.h"

#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vesk/test_support.h"

namespace vesk {
namespace {

using support::sample_message;

// Compares the whole file byte for byte, so a change to field order, spacing or number form shows
// up here even when encoder and parser still agree with each other.
TEST(MessageTest, HeaderIsReadableText) {
  EXPECT_EQ(encode_message(sample_message("hi\n")),
            "vesk-message 1\n"
            "id: m1\n"
            "sender: alice\n"
            "time: 1797308860718965133\n"
            "length: 3\n"
            "crc32: dc85464c\n"
            "\n"
            "hi\n");
}

TEST(MessageTest, RoundTripsAnyBody) {
  // Holds every byte value once, zero and line feed among them, to show that a body is never
  // treated as text.
  std::string all_bytes;
  for (int i = 0; i < 256; ++i)
    all_bytes += static_cast<char>(i);
  // Beside the empty body and the one with all byte values, one looks like a header itself, which
  // must not confuse the search for the blank line, and one is exactly as long as the limit
  // allows.
  const std::string kBodies[] = {
      "",
      "hello world\n",
      all_bytes,
      "\n\nvesk-message 1\nlength: 0\n\n",
      std::string(kMaxBodyBytes, 'z'),
  };
  for (const std::string& body : kBodies) {
    // The size is enough to tell the bodies apart, and keeps a megabyte of text out of the failure
    // output.
    SCOPED_TRACE(body.size());
    Message parsed;
    std::string error;
    // The encoded file is a temporary that is gone after this statement; the checks below work
    // because the parsed message owns its strings.
    ASSERT_TRUE(
        parse_message(encode_message(sample_message(body)), &parsed, &error))
        << error;
    EXPECT_EQ(parsed.id, "m1");
    EXPECT_EQ(parsed.sender, "alice");
    EXPECT_EQ(parsed.time_ns, 1797308860718965133U);
    EXPECT_EQ(parsed.body, body);
  }
}

TEST(MessageTest, EveryTruncationIsRejected) {
  const std::string file = encode_message(sample_message("some body text\n"));
  // Stops one byte short of the full size, since the complete file is valid. Short sizes cut the
  // header, later ones leave a body that is smaller than its stated length.
  for (std::size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    Message parsed;
    std::string error;
    EXPECT_FALSE(parse_message(file.substr(0, size), &parsed, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(MessageTest, EverySingleByteChangeIsRejected) {
  const std::string file = encode_message(sample_message("body"));
  for (std::size_t i = 0; i < file.size(); ++i) {
    SCOPED_TRACE(i);
    std::string damaged = file;
    // Flips the lowest bit, so a digit stays a digit: the length 4 becomes 5 and fails against the
    // body's size, while a changed digit in the time still parses and is left for the checksum to
    // catch.
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    Message parsed;
    std::string error;
    EXPECT_FALSE(parse_message(damaged, &parsed, &error));
  }
}

// A message file with `lines` (the magic line and the four fields) as its
// header and the checksum they and `body` really have, so that only the rule a
// row breaks can reject it. `crc_text` replaces the checksum's hex form when
// given, `end` the blank line that closes the header.
std::string signed_file(
    const std::string& lines, const std::string& body,
    const std::string& end = "\n",
    const std::optional<std::string>& crc_text = std::nullopt) {
  // Eight digits and the closing zero.
  char hex[9];
  // Built without encode_header, which asserts valid ids and could not write most of these rows.
  // `end` is not part of the sum, as in a real file.
  std::snprintf(hex, sizeof hex, "%08x", crc32(lines, body));
  return lines + "crc32: " + crc_text.value_or(hex) + "\n" + end + body;
}

TEST(MessageTest, RejectsMalformedHeaders) {
  const std::string magic = "vesk-message 1\n";
  // The magic line and the four fields in their order.
  const auto fields = [&magic](const char* id, const char* sender,
                               const char* time, const char* length) {
    return magic + "id: " + id + "\nsender: " + sender + "\ntime: " + time +
           "\nlength: " + length + "\n";
  };
  // One byte over the limit and really present, so the stated 1048577 matches the body and only
  // the limit can refuse it.
  const std::string over_limit(kMaxBodyBytes + 1, 'x');
  // Rows without a checksum fail before the parser gets to it. 18446744073709551616 is 2^64, one
  // more than the time can hold. The uppercase checksum has the right value in the wrong form, and
  // the wrong one differs from ea900839 in its last digit only.
  const struct {
    const char* name;
    std::string file;
    const char* reason;
  } kCases[] = {
      {"empty file", "", "not a message file"},
      {"other magic",
       signed_file("vesk-message 2\nid: a\nsender: s\ntime: 1\nlength: 0\n",
                   ""),
       "not a message file"},
      {"missing fields", magic + "id: a\n\n", "damaged header"},
      {"fields out of order",
       signed_file(magic + "sender: s\nid: a\ntime: 1\nlength: 0\n", ""),
       "damaged header"},
      {"no space after the colon",
       signed_file(magic + "id:a\nsender: s\ntime: 1\nlength: 0\n", ""),
       "damaged header"},
      {"bad id", signed_file(fields("a/b", "s", "1", "0"), ""),
       "bad message id"},
      {"bad sender", signed_file(fields("a", "../x", "1", "0"), ""),
       "bad sender"},
      {"leading zero time", signed_file(fields("a", "s", "01", "0"), ""),
       "bad time"},
      {"negative time", signed_file(fields("a", "s", "-1", "0"), ""),
       "bad time"},
      {"time overflows",
       signed_file(fields("a", "s", "18446744073709551616", "0"), ""),
       "bad time"},
      {"leading zero length", signed_file(fields("a", "s", "1", "01"), "a"),
       "bad length"},
      {"length over the limit",
       signed_file(fields("a", "s", "1", "1048577"), over_limit), "bad length"},
      {"body longer than stated", signed_file(fields("a", "s", "1", "0"), "x"),
       "length does not match the body"},
      {"body shorter than stated", signed_file(fields("a", "s", "1", "2"), "x"),
       "length does not match the body"},
      {"uppercase checksum",
       signed_file(fields("a", "s", "1", "1"), "a", "\n", "EA900839"),
       "checksum does not match"},
      {"short checksum",
       signed_file(fields("a", "s", "1", "1"), "a", "\n", "ea90083"),
       "checksum does not match"},
      {"wrong checksum",
       signed_file(fields("a", "s", "1", "1"), "a", "\n", "ea900838"),
       "checksum does not match"},
      {"no blank line", signed_file(fields("a", "s", "1", "0"), "", ""),
       "damaged header"},
      {"header without end", magic + "id: " + std::string(2000, 'a'),
       "damaged header"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Message parsed;
    std::string error;
    EXPECT_FALSE(parse_message(c.file, &parsed, &error));
    // The exact reason ties a row to one check, so a file refused for some other cause fails the
    // test. It also fixes the order of the checks where a file breaks several.
    EXPECT_EQ(error, c.reason);
  }
  // The control case: the shape the rows damage, signed the same way, is
  // accepted, so a row fails only by the rule it breaks.
  Message parsed;
  std::string error;
  const std::string good = signed_file(fields("a", "s", "1", "1"), "a");
  EXPECT_EQ(good, magic +
                      "id: a\nsender: s\ntime: 1\nlength: 1\ncrc32: "
                      "ea900839\n\na");
  EXPECT_TRUE(parse_message(good, &parsed, &error)) << error;
}

TEST(MessageTest, Crc32MatchesTheStandardCheckValue) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
  // With no bytes to process, the starting value and the final inversion cancel out.
  EXPECT_EQ(crc32(""), 0U);
}

}  // namespace
}  // namespace vesk
