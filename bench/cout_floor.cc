// The floor of capture: the capture workload's writes going straight to
// standard output (the driver points it at /dev/null), no runner involved.
#include "bench/workloads.h"

int main() {
  bench::run_workload(bench::Workload::Cout200MiB);
  return 0;
}
