// A test executable on our runner whose catalogue holds BENCH_TESTS tests,
// each running the workload BENCH_WORKLOAD (both set by the build). The
// catalogue is built once at start, the way a generated table would be.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/entry/runner_main.h"
#include "runner/test_types.h"

#include "bench/workloads.h"

namespace {

std::vector<runner::CatalogueEntry> make_catalogue(std::size_t count,
                                                   bench::Workload workload) {
  std::vector<runner::CatalogueEntry> catalogue;
  catalogue.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    runner::CatalogueEntry& entry = catalogue.emplace_back();
    entry.descriptor.name = bench::test_name(i, count);
    entry.descriptor.source_path = "bench/runner_fixture.cc";
    entry.descriptor.start_line = static_cast<std::uint32_t>(i + 1);
    entry.descriptor.start_col = 1;
    entry.descriptor.end_line = entry.descriptor.start_line;
    entry.descriptor.end_col =
        1 + static_cast<std::uint32_t>(entry.descriptor.name.size());
    entry.descriptor.kind = runner::TestKind::Unit;
    entry.body.test = [workload]() -> runner::TestResult {
      bench::run_workload(workload);
      return std::nullopt;
    };
  }
  return catalogue;
}

}  // namespace

int main(int argc, char** argv) {
  // Never destroyed, as a catalogue that lives for the whole process need not
  // be.
  static const auto* const catalogue = new std::vector<runner::CatalogueEntry>(
      make_catalogue(BENCH_TESTS, bench::Workload::BENCH_WORKLOAD));
  return runner::runner_main(argc, argv, *catalogue);
}
