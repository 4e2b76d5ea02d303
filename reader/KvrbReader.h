//===- KvrbReader.h - read a .kvrb file back into a graph hierarchy -*- C++ -*-===//
//
// The reader takes a whole .kvrb file from memory and rebuilds the hierarchy
// it describes as a new host root graph. It trusts nothing in the file: every
// count, index, id, name and value is checked before it is used, and the
// first fault ends the read with a ReadError that says what was wrong and at
// which byte offset. A file either reads completely or not at all.
//
// What the rebuilt hierarchy looks like:
//   - node and edge k of the file are node and edge k of the new root (a new
//     root numbers its elements from 0 in creation order);
//   - each subgraph keeps the id the file gives it, and holds its nodes and
//     edges in the order of its range records;
//   - each property lives on the graph its record names, with the file's
//     defaults and values; in the view path properties ("viewFont" and
//     "viewTexture") the first marker "KavroBitmapDir/" of each text becomes
//     the bitmap directory of kvr::ReadOptions (kvrb/ViewPaths.h);
//   - each graph gets the attribute set of its record.
//
// Rules the file must follow beyond its layout (the exporter always does):
//   - the root's id is 0, as the host numbers every root; a subgraph's parent
//     id names either the root or an earlier subgraph record;
//   - a subgraph's nodes and edges belong to its parent, no member is listed
//     twice, and both ends of a subgraph's edge are among its listed nodes;
//   - a property's values are given for elements of the property's graph;
//   - edge sets of graph properties and node or edge attribute values name
//     elements the file has. Attribute handles may also be the invalid id;
//     and as the exporter writes a handle it cannot number as 0, a 0 in a
//     file without nodes (or without edges) reads as the invalid handle.
//
// readKvrb works on one buffer. The stream and file forms check the first 8
// bytes (magic number and version) before they load the rest, so that an
// input that is no .kvrb file is refused at once, even an endless one; then
// they load the whole input into one block, exactly its size for a file.
//
// Memory: besides the file, a read holds what the file builds, which the
// budget of kvr::ReadOptions bounds (ReadOptions.h): nodes, edges, subgraph
// memberships and value slots as the host holds them. A subgraph's
// membership costs about 4 to 20 bytes a member, whatever the ids, or 8
// bytes a run where the subgraph keeps its range list's ascending runs
// alone.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_READER_KVRBREADER_H
#define KVRB_READER_KVRBREADER_H

#include "ByteReader.h"
#include "Graph.h"
#include "ReadOptions.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace kvrb {

/// A file that cannot be read: malformed, truncated, inconsistent, or asking
/// for more than the read limits allow. what() reads "offset N: message",
/// offset() is N, the position in the file of the field at fault.
class ReadError : public kvr::FormatError {
public:
  using kvr::FormatError::FormatError;
};

/// The input could not be loaded (a file that does not open, a stream that
/// fails before its end).
class IoError : public kvr::InputError {
public:
  using kvr::InputError::InputError;
};

/// Rebuilds the hierarchy of the .kvrb file in data[0, size). Borrows the
/// bytes for the call only. Throws ReadError on any fault of the file.
std::unique_ptr<kvr::Graph> readKvrb(const void *data, std::size_t size,
                                     const kvr::ReadOptions &options = kvr::ReadOptions());

/// Size of the signature that opens every .kvrb file: magic number and
/// version.
constexpr std::size_t SIGNATURE_SIZE = 8;

/// Throws ReadError unless the SIGNATURE_SIZE bytes at `data` are a .kvrb
/// file's signature. Lets a reader of an endless or unknown input refuse it
/// before loading the rest.
void checkSignature(const void *data);

/// Whether `head`, an input's first bytes, begins with a .kvrb file's magic
/// number, whatever its version: how an input of no known extension is
/// recognised.
bool startsLikeKvrb(std::string_view head);

/// Reads `is` to its end, then as readKvrb. Throws IoError when the stream
/// fails before its end.
std::unique_ptr<kvr::Graph> readKvrb(std::istream &is, const kvr::ReadOptions &options = kvr::ReadOptions());

/// Reads the file at `path`, then as readKvrb. Throws IoError when it cannot
/// be opened or read.
std::unique_ptr<kvr::Graph> readKvrbFile(const std::string &path,
                                         const kvr::ReadOptions &options = kvr::ReadOptions());

} // namespace kvrb

#endif // KVRB_READER_KVRBREADER_H
