//===- Info.h - what a graph file holds, for people and programs -*- C++ -*-===//
//
// `kvrb info` builds one JSON summary of a hierarchy and prints it either as
// JSON or as text made from the same summary, so both always agree.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TOOLS_INFO_H
#define KVRB_TOOLS_INFO_H

#include "Graph.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace kvrbtool {

/// {"nodes", "edges", "subgraphs", "graphs": [{"id", "parent", "depth",
/// "nodes", "edges"}] depth first, "properties": [{"name", "graph", "type",
/// "nodeDefault", "edgeDefault", "nodeValues", "edgeValues"}],
/// "attributes": [{"graph", "name", "type", "value"}]}. Nodes and edges in
/// attribute values are their positions in the root.
nlohmann::json summarize(const kvr::Graph &g);

/// The summary as indented text lines; names and texts of the file are
/// printable().
void printSummary(std::ostream &os, const nlohmann::json &summary);

/// The summary as JSON in ASCII (other characters as \uXXXX); text that is
/// not UTF-8 is shown with replacement characters.
void printSummaryJson(std::ostream &os, const nlohmann::json &summary);

} // namespace kvrbtool

#endif // KVRB_TOOLS_INFO_H
