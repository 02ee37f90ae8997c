// What the benchmark fixtures' tests do, shared by the runner fixtures and
// their GoogleTest peers so that both sides run exactly the same bodies.
#ifndef BENCH_WORKLOADS_H_
#define BENCH_WORKLOADS_H_

#include <cstddef>
#include <string>

namespace bench {

enum class Workload {
  Trivial,     // Returns at once.
  Sleep5ms,    // Sleeps 5 ms.
  Spin5ms,     // Burns 5 ms of the thread's own CPU time.
  Cout200MiB,  // Writes 200 MiB through std::cout in 4 KiB pieces.
};

// The bytes Cout200MiB writes, and the size of each write.
inline constexpr std::size_t kCoutTotalBytes = std::size_t{200} << 20;
inline constexpr std::size_t kCoutPieceBytes = std::size_t{4} << 10;

void run_workload(Workload workload);

// "bench_" and `index` zero-padded to the width of `count - 1`, so that the
// names sort in index order.
std::string test_name(std::size_t index, std::size_t count);

}  // namespace bench

#endif  // BENCH_WORKLOADS_H_
