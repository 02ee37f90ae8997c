// What the compile-time benchmark's tests check: declared only, as a test
// file sees the code under test.
#ifndef BENCH_COMPILE_CHECKS_H_
#define BENCH_COMPILE_CHECKS_H_

#include <optional>
#include <string>
#include <vector>

namespace bench_checks {

int count(int i);
std::string name(int i);
double ratio(int i);
std::vector<int> list(int i);
std::optional<int> maybe(int i);
void reject();

}  // namespace bench_checks

#endif  // BENCH_COMPILE_CHECKS_H_
