//===- FileReader.h - the state of one read, shared by the sections -*- C++ -*-===//
//
// Private to the reader library. A FileReader reads one file once: each
// section's reader starts where the previous one stopped, and every check
// that fails throws kvr::FormatError with the offset of the field at fault
// (readKvrb turns it into a ReadError). The sections live in their own files:
//   header and edges    KvrbReader.cpp
//   hierarchy           HierarchyReader.cpp
//   properties          PropertyReader.cpp
//   attributes          AttributeReader.cpp
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_READER_FILEREADER_H
#define KVRB_READER_FILEREADER_H

#include "KvrbReader.h"

#include "ByteReader.h"
#include "Graph.h"
#include "kvrb/ViewPaths.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvrb {
namespace detail {

/// The root's id in every file: the host numbers each root 0, and the
/// rebuilt hierarchy's root is a host root.
constexpr std::uint32_t ROOT_ID = 0;

[[noreturn]] void failAt(std::uint64_t offset, const std::string &message);
/// Reads and checks the header's first 8 bytes, the magic number and the
/// version, from the start of a file.
void readSignature(kvr::ByteReader &in);
/// "the root" or "subgraph 7", for messages.
std::string graphName(const kvr::Graph *g);
/// `s` quoted for a message: bytes outside printable ASCII as \xNN, and cut
/// after 40 bytes so that a hostile string cannot swell the message.
std::string shown(const std::string &s);

class FileReader {
public:
  /// Borrows data[0, size), which must outlive the reader.
  FileReader(const void *data, std::size_t size, const kvr::ReadOptions &options);

  /// Reads the whole file and hands the rebuilt hierarchy over. Call once.
  std::unique_ptr<kvr::Graph> read();

private:
  // Sections, in file order.
  void readHeader();
  void readEdges();
  /// Fails at the first of records [from, to) of the edge section at p
  /// (file offset `base`) that names a node the file lacks, if any.
  void checkRecords(const unsigned char *p, std::uint64_t base, std::size_t from, std::size_t to) const;
  void readHierarchy();
  void readSubGraph(std::uint32_t record);
  template <typename Handle>
  void readRanges(kvr::Graph *sg, const kvr::Graph *parent, std::uint32_t count);
  void readProperties();
  void readProperty(std::uint32_t record);
  void readAttributes();

  /// Takes `n` elements from the budget, failing at `offset` when it runs
  /// out; `describe()` names what would be made, asked only on failure.
  template <typename Describe> void charge(std::uint64_t n, std::uint64_t offset, Describe describe) {
    if (!budget_.take(n))
      failAt(offset, budget_.refusal(describe(), n));
  }
  /// The graph with file id `id` read so far (the root or an earlier
  /// subgraph record); null if none.
  kvr::Graph *graphById(std::uint32_t id) const;

  friend class PropertyRecord;

  // Whether this read takes the shortcuts (FastPaths.h): all edges in one
  // call, value records stepped over a block at a time.
  const bool fast_;
  kvr::ByteReader in_;
  kvr::ReadBudget budget_;
  const kvrb::ViewPaths viewPaths_;
  std::unique_ptr<kvr::Graph> root_;
  std::uint32_t numNodes_ = 0;
  std::uint32_t numEdges_ = 0;
  // Root first, then the subgraphs in the hierarchy section's order, which
  // is also the attributes section's order. Borrowed from root_.
  std::vector<kvr::Graph *> graphs_;
  std::unordered_map<std::uint32_t, kvr::Graph *> byId_; // borrowed from root_
  // The range list being read; kept between lists for its room.
  std::vector<kvr::IdRun> runs_;
};

} // namespace detail
} // namespace kvrb

#endif // KVRB_READER_FILEREADER_H
