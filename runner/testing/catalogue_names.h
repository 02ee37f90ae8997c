// Test support for the selection and shuffle tests: the golden suite's nine
// entry names in catalogue order, and the names of selected entries.
#ifndef RUNNER_TESTING_CATALOGUE_NAMES_H_
#define RUNNER_TESTING_CATALOGUE_NAMES_H_

#include <string>
#include <vector>

#include "runner/selection.h"

namespace runner::support {

inline const std::vector<std::string> kCatalogueNames = {
    "golden_cleanup_session_empty",
    "golden_deliver",
    "golden_deliver_no_target",
    "golden_list_empty",
    "golden_session_resume_empty",
    "golden_setup",
    "golden_stop_all",
    "golden_stop_nonexistent",
    "golden_unknown_cmd",
};

inline std::vector<std::string> names_of(
    const std::vector<SelectedEntry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const SelectedEntry& entry : entries) {
    names.push_back(entry.descriptor().name);
  }
  return names;
}

}  // namespace runner::support

#endif  // RUNNER_TESTING_CATALOGUE_NAMES_H_
