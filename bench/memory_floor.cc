// The floor of capture: the capture workload's bytes appended into memory by a
// bare program, in 4 KiB pieces filling a list of 1 MiB blocks, so that nothing
// is ever copied twice. Keeping 200 MiB costs the first touch of every page;
// this is what a capturing runner can reach, where /dev/null keeps nothing.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/workloads.h"

int main() {
  constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  const std::string piece(bench::kCoutPieceBytes, 'x');
  std::vector<std::unique_ptr<char[]>> blocks;
  std::size_t used = kBlockBytes;
  for (std::size_t written = 0; written < bench::kCoutTotalBytes;
       written += piece.size()) {
    if (used + piece.size() > kBlockBytes) {
      blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
      used = 0;
    }
    std::memcpy(blocks.back().get() + used, piece.data(), piece.size());
    used += piece.size();
  }
  // Reads a byte of every block, so that no write can be left out.
  std::size_t sum = 0;
  for (const auto& block : blocks) {
    sum += static_cast<unsigned char>(block[kBlockBytes / 2]);
  }
  std::printf("%zu blocks, %zu\n", blocks.size(), sum);
  return 0;
}
