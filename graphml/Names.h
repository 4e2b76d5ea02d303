//===- Names.h - names the GraphML mapping reserves -------------*- C++ -*-===//
//
// docs/graphml.md describes what each of these carries.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_NAMES_H
#define KVRB_GRAPHML_NAMES_H

namespace kvrb {
namespace names {

constexpr const char *GRAPHML_NS = "http://graphml.graphdrawing.org/xmlns";
constexpr const char *XSI_NS = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char *GRAPHML_SCHEMA =
    "http://graphml.graphdrawing.org/xmlns http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd";
/// Our own attributes on <key>: the host type and the owning subgraph.
constexpr const char *KVRB_NS = "urn:x-kvrb:graphml";
constexpr const char *KVRB_PREFIX = "kvrb";
constexpr const char *KVRB_TYPE = "type";
constexpr const char *KVRB_GRAPH = "graph";

/// Root StringProperty: the document's node and edge ids.
constexpr const char *ID_PROPERTY = "graphml.id";
/// Root GraphProperty: the subgraph a node holds.
constexpr const char *SUBGRAPH_PROPERTY = "graphml.subgraph";
/// Root string attribute: the document's edgedefault.
constexpr const char *EDGEDEFAULT_ATTRIBUTE = "graphml.edgedefault";
/// Graph data: the subgraph tree of a flat document, "id:parent ...".
constexpr const char *HIERARCHY_KEY = "kvrb.hierarchy";
/// Node and edge data: the subgraphs holding the element, "id id ...".
constexpr const char *MEMBERSHIP_KEY = "kvrb.subgraphs";

} // namespace names
} // namespace kvrb

#endif // KVRB_GRAPHML_NAMES_H
