// Reading the runner's arguments against the option table: which options
// occur with which values, and the free arguments (the filters).
#ifndef RUNNER_OPTION_SCANNER_H_
#define RUNNER_OPTION_SCANNER_H_

#include <string>
#include <vector>

#include "runner/option_table.h"
#include "runner/status.h"

namespace runner {

// A command line the runner cannot read: printed after "error: " with the
// help hint, status 101.
struct UsageError {
  std::string message;  // without the "error: " prefix
};
using UsageStatus = Status<UsageError>;

// Per table row, one entry per occurrence: the value, empty for a flag.
class OptionOccurrences {
 public:
  OptionOccurrences();

  bool has(OptionId id) const;
  // The first occurrence's value; nullptr when the option is absent.
  const std::string* value(OptionId id) const;
  const std::vector<std::string>& values(OptionId id) const;

  // By row index of all_options(), for the scanner.
  std::vector<std::string>& row_values(std::size_t row) { return by_row_[row]; }

 private:
  std::vector<std::vector<std::string>> by_row_;
};

// Scans `args` (valid UTF-8, without the program name) into *found and
// *free_args: long options with "=" or a following value, runs of short
// options with an attached value, "--" ending the options. Fails with the
// first usage error met.
UsageStatus scan_arguments(const std::vector<std::string>& args,
                           OptionOccurrences* found,
                           std::vector<std::string>* free_args);

}  // namespace runner

#endif  // RUNNER_OPTION_SCANNER_H_
