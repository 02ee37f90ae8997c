// Text inside an XML document: attribute values and CDATA sections that stay
// well-formed whatever bytes they carry.
#ifndef TEXT_XML_H_
#define TEXT_XML_H_

#include <string>
#include <string_view>

namespace textkit {

// `bytes` as an attribute value on one line: decoded lossily, characters XML
// 1.0 forbids (C0 controls other than tab, line feed and carriage return;
// U+FFFE, U+FFFF) as U+FFFD, and & < > " and line feed as references.
std::string xml_attribute_text(std::string_view bytes);

// `bytes` as CDATA sections, one per line, joined by "&#xA;": decoded
// lossily, forbidden characters as U+FFFD, and "]]>" and "<?" split across
// sections so neither can end a section or start a processing instruction.
std::string xml_cdata_text(std::string_view bytes);

}  // namespace textkit

#endif  // TEXT_XML_H_
