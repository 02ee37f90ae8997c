#include "runner/captured_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace runner {
namespace {

// Chunks start small, so that a test printing a line holds little, and
// double with the total up to the largest size, then stay there. The largest
// leaves room for the allocator's header, so that such a chunk (mapped on its
// own by the allocator) fills whole pages.
constexpr std::size_t kFirstChunkBytes = 256;
constexpr std::size_t kLargestChunkBytes = (std::size_t{1} << 20) - 64;

}  // namespace

CapturedBytes::CapturedBytes(CapturedBytes&& other) noexcept
    : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
  other.chunks_.clear();
}

CapturedBytes& CapturedBytes::operator=(CapturedBytes&& other) noexcept {
  if (this != &other) {
    chunks_ = std::move(other.chunks_);
    other.chunks_.clear();
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

CapturedBytes::CapturedBytes(const CapturedBytes& other) {
  other.for_each_piece([this](std::string_view piece) { append(piece); });
}

CapturedBytes& CapturedBytes::operator=(const CapturedBytes& other) {
  if (this != &other) {
    CapturedBytes copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void CapturedBytes::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (chunks_.empty() || chunks_.back().size == chunks_.back().capacity) {
      const std::size_t capacity = std::clamp(
          std::max(size_, bytes.size()), kFirstChunkBytes, kLargestChunkBytes);
      // Left uninitialised: only written bytes are ever touched, so the
      // memory a chunk holds in reserve costs nothing until it is used.
      chunks_.push_back(
          {std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
    }
    Chunk& chunk = chunks_.back();
    const std::size_t count =
        std::min(bytes.size(), chunk.capacity - chunk.size);
    std::memcpy(chunk.data.get() + chunk.size, bytes.data(), count);
    chunk.size += count;
    size_ += count;
    bytes.remove_prefix(count);
  }
}

std::string CapturedBytes::str() const {
  std::string text;
  text.reserve(size_);
  for_each_piece([&](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace runner
