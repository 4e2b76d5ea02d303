//===- kvrb/AttributeText.h - graph attribute values as text ----*- C++ -*-===//
//
// A graph attribute (a DataSet entry) holds one of a fixed set of value
// types, reported only as a run-time type name. These name the types
// readably and give each value a text form, the one the GraphML writer and
// `kvrb info` use. Nodes and edges are written as their positions in the
// root graph (ElementIndex), as the file names them.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_ATTRIBUTETEXT_H
#define KVRB_ATTRIBUTETEXT_H

#include "DataSet.h"
#include "kvrb/ElementIndex.h"

#include <string>

namespace kvrb {

enum class AttributeKind {
  Bool,
  Int,
  UnsignedInt,
  Long,
  Double,
  Float,
  String,
  Node,
  Edge,
  NodeVector,
  EdgeVector,
  Set,
  Unknown
};

AttributeKind attributeKind(const kvr::DataType &d);
/// "bool", "int", "unsigned int", "long", "double", "float", "string",
/// "node", "edge", "vector<node>", "vector<edge>", "DataSet", "unknown".
const char *attributeKindName(AttributeKind k);
/// The kind named `name` (one of attributeKindName's); Unknown if none.
AttributeKind attributeKindFromName(const std::string &name);

/// The text of a value: numbers in the host's text forms, booleans as
/// true/false, strings as they are, a node or an edge as its position,
/// vectors as positions apart by spaces, a nested set as
/// {name=text, name=text}.
std::string attributeText(const kvr::DataType &d, const ElementIndex &index);

} // namespace kvrb

#endif // KVRB_ATTRIBUTETEXT_H
