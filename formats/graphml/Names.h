//===- Names.h - names the GraphML mapping reserves -------------*- C++ -*-===//
//
// docs/graphml.md describes what each of these carries.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_NAMES_H
#define KVRB_GRAPHML_NAMES_H

#include "kvrb/Identity.h"
#include "kvrb/ParentForest.h"
#include "kvrb/ViewProperties.h"

namespace kvrb {
namespace names {

constexpr const char *GRAPHML_NS = "http://graphml.graphdrawing.org/xmlns";
/// The namespace of GraphML before 1.0, read like the current one.
constexpr const char *GRAPHML_OLD_NS = "http://graphml.graphdrawing.org/xmlns/graphml";
constexpr const char *XSI_NS = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char *GRAPHML_SCHEMA =
    "http://graphml.graphdrawing.org/xmlns http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd";
/// Our own attributes on <key>: the host type and the owning subgraph.
constexpr const char *KVRB_NS = "urn:x-kvrb:graphml";
constexpr const char *KVRB_PREFIX = "kvrb";
constexpr const char *KVRB_TYPE = "type";
constexpr const char *KVRB_GRAPH = "graph";
/// kvrb:type of the flat form's keys of the subgraph tree and of the
/// memberships.
constexpr const char *HIERARCHY_TYPE = "hierarchy";
constexpr const char *MEMBERSHIP_TYPE = "subgraphs";

/// Root StringProperty: the document's node and edge ids, as every format
/// keeps them (kvrb/Identity.h).
constexpr const char *ID_PROPERTY = identity::ID;
/// Root GraphProperty: the subgraph a node holds, as every format of groups has it.
constexpr const char *SUBGRAPH_PROPERTY = groups::HOLDER;
/// Graph string attribute: a <graph>'s edgedefault; the top-level graph's
/// only when not "directed" ("" for none), as kvrb/Identity.h has it.
constexpr const char *EDGEDEFAULT_ATTRIBUTE = identity::EDGEDEFAULT;
/// Graph data: the subgraph tree of a flat document, "id:parent ...".
constexpr const char *HIERARCHY_KEY = "kvrb.hierarchy";
/// Node and edge data: the innermost subgraphs holding the element, "id id ...".
constexpr const char *MEMBERSHIP_KEY = "kvrb.subgraphs";


// What GraphML says beyond the graph, kept for writing it back.
/// Root DataSet attribute: per key, what the host names do not say.
constexpr const char *KEYS_ATTRIBUTE = "graphml.keys";
/// Root string attributes: the root's other namespace declarations, and its
/// xsi:schemaLocation when not the usual one.
constexpr const char *XMLNS_ATTRIBUTE = "graphml.xmlns";
constexpr const char *SCHEMA_ATTRIBUTE = "graphml.schemaLocation";
/// Root string attribute: the view properties made from the data, one per line.
constexpr const char *DERIVED_ATTRIBUTE = view::DERIVED;
/// Root node StringVectorProperty: a node's port names.
constexpr const char *PORTS_PROPERTY = "graphml.ports";
/// Root edge StringProperties: an edge's ports, and its own `directed`.
constexpr const char *SOURCEPORT_PROPERTY = "graphml.sourceport";
constexpr const char *TARGETPORT_PROPERTY = "graphml.targetport";
constexpr const char *DIRECTED_PROPERTY = "graphml.directed";
/// Graph string attribute: the <graph> element's id.
constexpr const char *GRAPH_ID_ATTRIBUTE = identity::ID;
/// Root StringProperty of nodes and edges, and string attribute of graphs:
/// the element's other attributes, as they stand in a start tag.
constexpr const char *EXTRA_NAME = "graphml.extra";
/// The fields of a "graphml.keys" entry, read by the writer as the reader
/// writes them.
namespace field {
constexpr const char *ID = "id";
constexpr const char *FOR = "for";
constexpr const char *ATTR_NAME = "attr.name";
constexpr const char *ATTR_TYPE = "attr.type";
/// Our writer's kvrb:type (string) and kvrb:graph (the owning subgraph's id,
/// unsigned int) on the key.
constexpr const char *KVRB_TYPE = "kvrb:type";
constexpr const char *KVRB_GRAPH = "kvrb:graph";
constexpr const char *PROPERTY = "property";
constexpr const char *ATTRIBUTE = "attribute";
constexpr const char *XML = "xml";
constexpr const char *EXTRA = "extra";
constexpr const char *XMLNS = "xmlns";
constexpr const char *DEFAULT = "default";
constexpr const char *DEFAULTED_GRAPHS = "defaulted graphs";
constexpr const char *DATA_ORDER = "data order";
constexpr const char *BEFORE_GRAPH = "before graph";
constexpr const char *AFTER_GRAPH = "after graph";
} // namespace field

} // namespace names
} // namespace kvrb

#endif // KVRB_GRAPHML_NAMES_H
