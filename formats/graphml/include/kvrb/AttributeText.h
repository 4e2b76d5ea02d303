//===- kvrb/AttributeText.h - graph attribute values as text ----*- C++ -*-===//
//
// A graph attribute (a DataSet entry) holds one of the host registry's
// attribute kinds. This gives each value a text form, the one the GraphML writer and
// `kvrb info` use. Nodes and edges are written as their positions in the
// root graph (ElementIndex), as the file names them.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_ATTRIBUTETEXT_H
#define KVRB_ATTRIBUTETEXT_H

#include "DataSet.h"
#include "TypeRegistry.h"
#include "kvrb/ElementIndex.h"

#include <string>

namespace kvrb {

// The kinds and their names are the host registry's.
using kvr::AttributeKind;
using kvr::attributeKind;
using kvr::attributeKindFromName;
using kvr::attributeKindName;

/// The text of a value: numbers in the host's text forms, booleans as
/// true/false, strings as they are, a node or an edge as its position,
/// vectors as positions apart by spaces, a nested set as
/// {name=text, name=text}.
std::string attributeText(const kvr::DataType &d, const ElementIndex &index);

} // namespace kvrb

#endif // KVRB_ATTRIBUTETEXT_H
