//===- GmlRead.h - GML reading, block by block ------------------*- C++ -*-===//
#ifndef KVRB_GML_READ_H
#define KVRB_GML_READ_H

#include "Graph.h"
#include "ReadOptions.h"

#include <cstddef>
#include <istream>
#include <memory>

namespace kvrb {
namespace gml {

/// readGML with the stream read `block` bytes at a time (readGML reads
/// Lexer::BLOCK): the graph, or the refusal, is the same for any block.
std::unique_ptr<kvr::Graph> read(std::istream &in, const kvr::ReadOptions &options, std::size_t block);

} // namespace gml
} // namespace kvrb

#endif // KVRB_GML_READ_H
