//===- XmlEscape.h - text as it stands in the reader's XML ------*- C++ -*-===//
#ifndef KVRB_XML_XMLESCAPE_H
#define KVRB_XML_XMLESCAPE_H

#include <string>
#include <string_view>

namespace kvrb {

/// Appends `s` as XML character data (an attribute value when `attribute`,
/// with white space as references, which attribute value normalisation
/// leaves alone), so that an XML parser reads `s` back.
void appendEscaped(std::string &out, std::string_view s, bool attribute);
/// Appends ` name="value"` (no space in front when `out` is empty).
void appendAttribute(std::string &out, std::string_view qname, std::string_view value);

} // namespace kvrb

#endif // KVRB_XML_XMLESCAPE_H
