//===- kvrb/XmlHead.h - the root element of an XML document's head -*- C++ -*-===//
//
// XML formats (GraphML, and GEXF next) are told apart by their root
// element, found past the prolog in a document's first bytes.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_XMLHEAD_H
#define KVRB_XMLHEAD_H

#include <string_view>

namespace kvrb {

/// The local name (without a prefix) of the first element in `head`, past
/// a byte order mark, white space, the XML declaration, processing
/// instructions, comments and a DOCTYPE; empty when `head` is no XML or
/// ends before the element's name does.
std::string_view xmlRootName(std::string_view head);

} // namespace kvrb

#endif // KVRB_XMLHEAD_H
