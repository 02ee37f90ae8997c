// The GoogleTest peer of runner_fixture.cc: the same BENCH_TESTS tests with
// the same names and bodies, registered at start.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "bench/workloads.h"

namespace {

class WorkloadTest : public testing::Test {
 public:
  explicit WorkloadTest(bench::Workload workload) : workload_(workload) {}
  void TestBody() override { bench::run_workload(workload_); }

 private:
  bench::Workload workload_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  constexpr std::size_t kCount = BENCH_TESTS;
  constexpr bench::Workload kWorkload = bench::Workload::BENCH_WORKLOAD;
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::string name = bench::test_name(i, kCount);
    testing::RegisterTest("Bench", name.c_str(), nullptr, nullptr, __FILE__,
                          static_cast<int>(i + 1),
                          [] { return new WorkloadTest(kWorkload); });
  }
  return RUN_ALL_TESTS();
}
