/*
 * Checks that the chunked buffer keeps bytes in order, leaves written bytes where they are, hands
 * its chunks over on a move and duplicates them on a copy. Contents are compared through str(),
 * while pieces_of exposes the chunks themselves, so that comparing their addresses tells a
 * handover from a copy.
 */
#include "runner/captured_bytes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace runner {
namespace {

// The views point into the chunks of `bytes`, so they must not be used after it is destroyed.
std::vector<std::string_view> pieces_of(const CapturedBytes& bytes) {
  std::vector<std::string_view> pieces;
  // The moving test looks into a moved-from object on purpose: its state is
  // part of the contract.
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.Move)
  bytes.for_each_piece(
      [&](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

// Bytes that differ from position to position, so that a piece out of order or
// written twice shows.
std::string pattern(std::size_t size, std::size_t seed) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Values stay within 0 to 250. As 131 and 251 share no factor, a piece repeats only after 251
    // positions: seed 0 starts 0, 131, 11. The seed shifts the start, so seed 1 begins with 7.
    text[i] = static_cast<char>((i * 131 + seed * 7) % 251);
  }
  return text;
}

TEST(CapturedBytesTest, KeepsEveryAppendInOrder) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  // The sizes aim at chunk boundaries. With a first chunk of 256 bytes, appends of 255, 2 and 300
  // leave pieces of 256, 256 and 45 bytes, so both later appends are split.
  const struct {
    const char* label;
    std::vector<std::size_t> appends;
  } kCases[] = {
      {"nothing", {}},
      {"empty appends", {0, 0}},
      {"one byte at a time", std::vector<std::size_t>(1000, 1)},
      {"across the first chunk", {255, 2, 300}},
      {"4 KiB pieces past the largest chunk",
       std::vector<std::size_t>(600, 4096)},
      {"one append of several largest chunks", {3 * kMiB + 5}},
      {"small then huge then small", {10, 2 * kMiB, 10}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    CapturedBytes bytes;
    std::string expected;
    for (std::size_t i = 0; i < c.appends.size(); ++i) {
      const std::string piece = pattern(c.appends[i], i);
      bytes.append(piece);
      expected += piece;
    }
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(bytes.empty(), expected.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing strings that are megabytes long.
    EXPECT_TRUE(bytes.str() == expected);
    std::string joined;
    for (const std::string_view piece : pieces_of(bytes)) {
      // Holds for the empty appends too: they must not create a chunk, so there is no piece to
      // visit.
      EXPECT_FALSE(piece.empty());
      EXPECT_LE(piece.size(), kMiB);
      joined += piece;
    }
    EXPECT_TRUE(joined == expected);
  }
}

TEST(CapturedBytesTest, GrowingNeverMovesWhatIsWritten) {
  CapturedBytes bytes;
  bytes.append("first line\n");
  const char* const first = pieces_of(bytes).front().data();
  const std::string piece(4096, 'x');
  for (int i = 0; i < 1000; ++i)
    bytes.append(piece);
  EXPECT_EQ(pieces_of(bytes).front().data(), first);
  // The first chunk had room left, so later appends have filled it up with 'x'; only its first 11
  // bytes are the original text.
  EXPECT_EQ(pieces_of(bytes).front().substr(0, 11), "first line\n");
}

TEST(CapturedBytesTest, MovingHandsOverTheChunksAndEmptiesTheSource) {
  CapturedBytes source("some output");
  const char* const data = pieces_of(source).front().data();
  CapturedBytes target(std::move(source));
  EXPECT_EQ(target.str(), "some output");
  // The same address shows that the chunk itself changed owner and was not copied.
  EXPECT_EQ(pieces_of(target).front().data(), data);
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(pieces_of(source).empty());
  // A moved-from buffer has to work as an empty one, which needs both its size and its chunk list
  // reset.
  source.append("again");
  EXPECT_EQ(source.str(), "again");

  CapturedBytes assigned("old");
  assigned = std::move(target);
  EXPECT_EQ(assigned.str(), "some output");
  EXPECT_TRUE(target.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(CapturedBytesTest, CopiesHoldTheirOwnBytes) {
  CapturedBytes original(std::string(3 << 20, 'a'));
  CapturedBytes copy(original);
  original.append("b");
  copy.append("c");
  // Each side grew by one byte of its own, so the sizes agree while the last bytes differ; shared
  // storage would show here.
  EXPECT_EQ(original.size(), copy.size());
  EXPECT_EQ(original.str().back(), 'b');
  EXPECT_EQ(copy.str().back(), 'c');
  EXPECT_NE(pieces_of(original).front().data(), pieces_of(copy).front().data());
  copy = original;
  EXPECT_TRUE(copy.str() == original.str());
}

}  // namespace
}  // namespace runner
