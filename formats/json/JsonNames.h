//===- JsonNames.h - the names the JSON reader and writer share -*- C++ -*-===//
//
// What a dialect has no place for, the writer puts in a top-level object
// "kvrb" that the peers pass over (networkx, d3, Cytoscape.js and
// graphology read the keys they know): each root property's host type and
// defaults in creation order, the kinds of graph attributes JSON does not
// tell, a direction and the graph's own id. The reader takes it where it
// stands; a document without it is typed by its values.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_JSON_NAMES_H
#define KVRB_JSON_NAMES_H

namespace kvrb {
namespace json {
namespace record {
constexpr const char *KEY = "kvrb";
/// [{"name", "type", "node default", "edge default"}], names as the host holds them.
constexpr const char *PROPERTIES = "properties";
constexpr const char *NAME = "name";
constexpr const char *TYPE = "type";
constexpr const char *NODE_DEFAULT = "node default";
constexpr const char *EDGE_DEFAULT = "edge default";
/// {name: kind} of the root's attributes whose kind the value does not tell.
constexpr const char *ATTRIBUTES = "attributes";
/// The root's kvrb.edgedefault, where the dialect cannot say it.
constexpr const char *EDGEDEFAULT = "edgedefault";
/// The root's own id (its kvrb.id attribute).
constexpr const char *ID = "id";
} // namespace record

/// Root StringProperty: Cytoscape.js's classes of each element.
constexpr const char *CLASSES = "kvrb.classes";
/// Root BooleanProperty: graphology's own "undirected" of an edge.
constexpr const char *UNDIRECTED = "kvrb.undirected";

} // namespace json
} // namespace kvrb

#endif // KVRB_JSON_NAMES_H
