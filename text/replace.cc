/*
 * Builds the result in one pass, copying the gaps between matches and adding the replacement after
 * each gap.
 */
#include "text/replace.h"

#include <cstddef>

namespace textkit {

std::string replace_all(std::string_view text, std::string_view from,
                        std::string_view to) {
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    result.append(text.substr(start, found - start));
    result.append(to);
    // For "aaa" and "aa" the search resumes at 2, so the last "a" is kept.
    start = found + from.size();
  }
  result.append(text.substr(start));
  return result;
}

}  // namespace textkit
