// Replacing every occurrence of one text by another.
#ifndef TEXT_REPLACE_H_
#define TEXT_REPLACE_H_

#include <string>
#include <string_view>

namespace textkit {

// `text` with each occurrence of `from` (not empty), found left to right
// without overlaps, replaced by `to`; replacements are not searched again.
std::string replace_all(std::string_view text, std::string_view from,
                        std::string_view to);

}  // namespace textkit

#endif  // TEXT_REPLACE_H_
