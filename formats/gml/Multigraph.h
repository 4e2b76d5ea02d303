//===- Multigraph.h - whether a graph has parallel edges --------*- C++ -*-===//
//
// networkx refuses a GML of parallel edges unless it says `multigraph 1`:
// the writer says it for such edges, and the reader keeps the key only where
// the edges do not say it.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GML_MULTIGRAPH_H
#define KVRB_GML_MULTIGRAPH_H

#include "Handles.h"

#include <utility>
#include <vector>

namespace kvrb {
namespace gml {

/// Whether two of `ends` join the same nodes (either way round when
/// `undirected`). In time linear in the edges: bucketed by their first end.
bool parallelEdges(const std::vector<std::pair<kvr::node, kvr::node>> &ends, bool undirected);

} // namespace gml
} // namespace kvrb

#endif // KVRB_GML_MULTIGRAPH_H
