//===- GmlNames.h - the names GML reading and writing share -----*- C++ -*-===//
#ifndef KVRB_GML_NAMES_H
#define KVRB_GML_NAMES_H

namespace kvrb {
namespace gml {

/// Root DataSet attribute: the document's keys outside `graph [ ... ]`
/// (igraph's Creator and Version), written back before it.
constexpr const char *HEAD = "gml.head";
/// Graph key of our writer: the node and edge key that holds the elements'
/// own ids (kvrb.id) where GML's integer ids cannot (strings, integers
/// beyond 32 bits, ids not all different); the GML ids are then positions.
constexpr const char *IDS_KEY = "kvrb_ids";
/// networkx's first value of a repeated key that makes it a list even with
/// one item or none.
constexpr const char *LIST_START = "_networkx_list_start";
/// Node list of our writer: the attributes of the subgraph of the group the
/// node stands for (yEd's isGroup; its members name it by gid).
constexpr const char *GROUP_ATTRIBUTES = "kvrb_graph";
/// The column of the GML ids while reading: no flattened path is "id".
constexpr const char *ID_COLUMN = "id";

} // namespace gml
} // namespace kvrb

#endif // KVRB_GML_NAMES_H
