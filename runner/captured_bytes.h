// The bytes a test printed, kept in chunks that never move once written, so
// that growing the buffer never copies what it already holds.
#ifndef RUNNER_CAPTURED_BYTES_H_
#define RUNNER_CAPTURED_BYTES_H_

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Not synchronised: the capture sink guards it while a test runs. The run
// loop only ever moves it; a copy (for a report that keeps output past the
// result, and for tests) duplicates the bytes.
class CapturedBytes {
 public:
  CapturedBytes() = default;
  // From any text, so that literal output reads naturally in tests.
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view> CapturedBytes(
      const Text& text) {  // NOLINT(google-explicit-constructor)
    append(std::string_view(text));
  }
  CapturedBytes(CapturedBytes&& other) noexcept;
  CapturedBytes& operator=(CapturedBytes&& other) noexcept;
  CapturedBytes(const CapturedBytes& other);
  CapturedBytes& operator=(const CapturedBytes& other);
  ~CapturedBytes() = default;

  void append(std::string_view bytes);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The bytes in order, as one piece per chunk (none when empty).
  template <typename Visit>
  void for_each_piece(Visit&& visit) const {
    for (const Chunk& chunk : chunks_) {
      visit(std::string_view(chunk.data.get(), chunk.size));
    }
  }

  // All bytes in one string: for the readers that need them contiguous.
  std::string str() const;

 private:
  struct Chunk {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace runner

#endif  // RUNNER_CAPTURED_BYTES_H_
