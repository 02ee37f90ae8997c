#include <string>
#include <string_view>

#include "runner/api/test.h"

namespace runner::registration_detail {

std::string checked_row_label(std::string_view table, std::string label,
                              const TestSite& site) {
  // The label becomes part of a name that listings, filters and ctest read
  // back: it has to be one word.
  bool usable = !label.empty();
  for (const char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '/' || c == ':') usable = false;
  }
  if (!usable) {
    SourcePosition position{site.file, site.line, site.name_column};
    internal_failure("a row of table `" + std::string(table) +
                         "` is labelled " + text_debug(label) +
                         ": a label is a non-empty word without spaces, "
                         "control characters, `/` or `:`",
                     position);
  }
  return label;
}

}  // namespace runner::registration_detail
