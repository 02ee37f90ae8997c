#include "vesk/message.h"

#include <string>

#include <gtest/gtest.h>

#include "vesk/test_support.h"

namespace vesk {
namespace {

using testing::sample_message;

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
  std::string all_bytes;
  for (int i = 0; i < 256; ++i)
    all_bytes += static_cast<char>(i);
  const std::string kBodies[] = {
      "",
      "hello world\n",
      all_bytes,
      "\n\nvesk-message 1\nlength: 0\n\n",
      std::string(kMaxBodyBytes, 'z'),
  };
  for (const std::string& body : kBodies) {
    SCOPED_TRACE(body.size());
    Message parsed;
    std::string error;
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
    damaged[i] = static_cast<char>(damaged[i] ^ 0x01);
    Message parsed;
    std::string error;
    EXPECT_FALSE(parse_message(damaged, &parsed, &error));
  }
}

TEST(MessageTest, RejectsMalformedHeaders) {
  const std::string good_tail = "crc32: 00000000\n\n";
  const struct {
    const char* name;
    std::string file;
  } kCases[] = {
      {"empty file", ""},
      {"other magic", "vesk-message 2\n"},
      {"missing fields", "vesk-message 1\nid: a\n\n"},
      {"fields out of order",
       "vesk-message 1\nsender: s\nid: a\ntime: 1\nlength: 0\n" + good_tail},
      {"bad sender",
       "vesk-message 1\nid: a\nsender: ../x\ntime: 1\nlength: 0\n" + good_tail},
      {"bad id",
       "vesk-message 1\nid: a/b\nsender: s\ntime: 1\nlength: 0\n" + good_tail},
      {"leading zero length",
       "vesk-message 1\nid: a\nsender: s\ntime: 1\nlength: 00\n" + good_tail},
      {"negative time",
       "vesk-message 1\nid: a\nsender: s\ntime: -1\nlength: 0\n" + good_tail},
      {"time overflows",
       "vesk-message 1\nid: a\nsender: s\ntime: 18446744073709551616\n"
       "length: 0\n" +
           good_tail},
      {"length over the limit",
       "vesk-message 1\nid: a\nsender: s\ntime: 1\nlength: 1048577\n" +
           good_tail},
      {"body longer than stated",
       "vesk-message 1\nid: a\nsender: s\ntime: 1\nlength: 0\n" + good_tail +
           "x"},
      {"uppercase checksum",
       "vesk-message 1\nid: a\nsender: s\ntime: 1\nlength: 1\ncrc32: "
       "EA900839\n\na"},
      {"no blank line",
       "vesk-message 1\nid: a\nsender: s\ntime: 1\nlength: 0\ncrc32: "
       "00000000\n"},
      {"header without end", "vesk-message 1\nid: " + std::string(2000, 'a')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Message parsed;
    std::string error;
    EXPECT_FALSE(parse_message(c.file, &parsed, &error));
  }
  // The control case: the same shape with the right checksum is accepted.
  Message parsed;
  std::string error;
  EXPECT_TRUE(parse_message(
      "vesk-message 1\nid: a\nsender: s\ntime: 1\nlength: 1\ncrc32: "
      "ea900839\n\na",
      &parsed, &error))
      << error;
}

TEST(MessageTest, Crc32MatchesTheStandardCheckValue) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
  EXPECT_EQ(crc32(""), 0U);
}

}  // namespace
}  // namespace vesk
