/*
 * Carries out the work a benchmark test stands for, chosen by one enum value, and builds the
 * tests' names. run_workload returns only when the work is finished, on the calling thread, and
 * keeps nothing between calls.
 */
#include "bench/workloads.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <time.h>

namespace bench {
namespace {

std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) +
         std::chrono::nanoseconds(now.tv_nsec);
}

// CPU time rather than wall time, so that a spinning test costs the same
// work however the threads are scheduled.
void spin_for(std::chrono::nanoseconds cpu_time) {
  const std::chrono::nanoseconds end = thread_cpu_time() + cpu_time;
  while (thread_cpu_time() < end) {
  }
}

void write_through_cout() {
  const std::string piece(kCoutPieceBytes, 'x');
  for (std::size_t written = 0; written < kCoutTotalBytes;
       written += piece.size()) {
    std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  // Pushes out what the stream still buffers, so the writing falls within the workload.
  std::cout.flush();
}

}  // namespace

void run_workload(Workload workload) {
  switch (workload) {
    case Workload::Trivial:
      return;
    case Workload::Sleep5ms:
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    case Workload::Spin5ms:
      spin_for(std::chrono::milliseconds(5));
      return;
    case Workload::Cout200MiB:
      write_through_cout();
      return;
  }
}

std::string test_name(std::size_t index, std::size_t count) {
  std::size_t width = 1;
  // Counts the digits of the last index: count 100 ends at 99 and gives width 2, count 101 ends at
  // 100 and gives 3, so index 7 becomes bench_007. A count of 0 gives width 1.
  for (std::size_t last = count > 0 ? count - 1 : 0; last >= 10; last /= 10) {
    ++width;
  }
  std::string digits = std::to_string(index);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return "bench_" + digits;
}

}  // namespace bench
