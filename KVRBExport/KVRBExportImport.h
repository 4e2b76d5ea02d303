//===- KVRBExportImport.h - the KVRB export plugin --------------*- C++ -*-===//
//
// The plugin saves a whole graph hierarchy in the binary .kvrb format. The
// data flows, top to bottom through exportGraph:
//
//   host root graph
//     -> node renumbering (EdgeSection.cpp): node ids to file indexes,
//        kept in nodeIndex (FileIndexes.h: nothing stored while the ids
//        are their own indexes)
//     -> section writers, in file order:
//          header                        (KVRBExport.cpp)
//          edge section                  (EdgeSection.cpp), which numbers
//                                        the edges in edgeIndex as it walks
//                                        them
//          subgraph hierarchy section    (HierarchySection.cpp)
//          property section              (PropertySection.cpp)
//          attributes section            (AttributeSection.cpp)
//     -> the caller's std::ostream, in batches of up to 1000 records
//
// File layout (all integers unsigned 32-bit little-endian; docs/format.md
// has every byte):
//   header      magic 1B 4C 79 22, major 1, minor 0, 2 zero bytes,
//               node count, edge count
//   edges       per edge: source index, target index
//   hierarchy   subgraph count; per subgraph: id, parent id, node ranges,
//               edge ranges (each a count, then (first, last) pairs)
//   properties  property count; per property: name, graph id, type name,
//               node default, edge default, node values, edge values
//   attributes  per graph, root first: id, attribute set, ")"
//
//===----------------------------------------------------------------------===//
#ifndef KVRBEXPORTIMPORT_H
#define KVRBEXPORTIMPORT_H

#include "FileIndexes.h"
#include "Graph.h"
#include "Plugin.h"
#include "kvrb/ViewPaths.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kvr {

/// The first 16 bytes of every file.
struct KVRBHeader {
  static constexpr std::uint32_t MAGIC = 0x22794C1B; // bytes 1B 4C 79 22 in the file
  static constexpr std::uint8_t MAJOR = 1;
  static constexpr std::uint8_t MINOR = 0;
  static constexpr std::size_t SIZE = 16;

  std::uint32_t magicNumber;
  std::uint8_t major;
  std::uint8_t minor;
  std::uint32_t numNodes;
  std::uint32_t numEdges;

  KVRBHeader(std::uint32_t nbNodes, std::uint32_t nbEdges)
      : magicNumber(MAGIC), major(MAJOR), minor(MINOR), numNodes(nbNodes), numEdges(nbEdges) {}

  /// The 16 bytes as they stand in the file: magic, major, minor, two zero
  /// bytes of padding, node count, edge count.
  void toBytes(unsigned char out[SIZE]) const;
  /// What a reader of the format checks: the magic number and a major
  /// version it knows.
  bool checkCompatibility() const { return magicNumber == MAGIC && major == MAJOR; }
};

class KVRBExport : public ExportModule {
public:
  explicit KVRBExport(const PluginContext *context);
  ~KVRBExport() override = default;

  std::string icon() const override;
  std::string name() const override;
  std::string group() const override;
  std::string author() const override;
  std::string date() const override;
  std::string info() const override;
  std::string release() const override;
  std::string kavroRelease() const override;
  std::string fileExtension() const override;

  /// Writes the hierarchy that contains `graph` from the stream's current
  /// position. False when the plugin has no graph, when the stream cannot
  /// report its write position while subgraphs are written, or when the
  /// stream has failed; the bytes already written then stay in the stream.
  bool exportGraph(std::ostream &os) override;

  /// A node's file index (its position in the root's node iteration).
  node getNode(node n) const { return nodeIndex->get(n); }
  /// An edge's file index.
  edge getEdge(edge e) const { return edgeIndex->get(e); }
  /// Whether this export takes the shortcuts (FastPaths.h), read once as
  /// it starts.
  bool fast() const { return fast_; }
  /// The numbering of the nodes (H node) or of the edges (H edge).
  template <typename H> const FileIndexes<H> &fileIndexes() const;

  /// Appends every descendant of `g` to `vsg`, each before its own
  /// subgraphs, children in getChildGraphs() order. Does not add `g`.
  void getSubGraphs(Graph *g, std::vector<Graph *> &vsg);
  /// Writes the attribute records of `g` and of all its descendants.
  void writeAttributes(std::ostream &os, Graph *g);

private:
  // Section writers, in file order. Each returns false only when the export
  // must stop.
  void writeHeader(std::ostream &os);
  void renumberNodes();
  /// Writes the edge section and numbers the edges on the same walk.
  void writeEdges(std::ostream &os);
  bool writeSubGraphs(std::ostream &os, std::vector<Graph *> &vSubGraphs);
  /// `viewPaths` rewrites the texts of the view path properties.
  bool writeProperties(std::ostream &os, const std::vector<Graph *> &vSubGraphs, const kvrb::ViewPaths &viewPaths);

  bool fast_ = true;
  // Node id -> node whose id is the file index; edge id -> edge likewise.
  // Remade empty at the start of every export, so an export never sees the
  // numbering of an earlier one. Declared node first: edgeIndex is destroyed
  // first.
  std::optional<FileIndexes<node>> nodeIndex;
  std::optional<FileIndexes<edge>> edgeIndex;
};

template <> inline const FileIndexes<node> &KVRBExport::fileIndexes<node>() const { return *nodeIndex; }
template <> inline const FileIndexes<edge> &KVRBExport::fileIndexes<edge>() const { return *edgeIndex; }

/// The file indexes of the nodes (H node) or of the edges (H edge), as the
/// sections take them a batch at a time: indexOf(ids, n) turns the n host
/// ids in `ids` into file indexes, keeps(first, n) tells when the ids
/// first, first + 1, ... are their own, and fast() whether the export takes
/// the shortcuts.
template <typename H> struct Numbering {
  const KVRBExport &ex;
  /// Called once per batch of ids, so it is not inline.
  void indexOf(unsigned int *ids, std::size_t n) const;
  bool keeps(unsigned int first, std::size_t n) const { return ex.fileIndexes<H>().isIdentity(first, n); }
  bool fast() const { return ex.fast(); }
};
extern template struct Numbering<node>;
extern template struct Numbering<edge>;

class KVRBExportFactory : public FactoryInterface {
public:
  KVRBExportFactory();
  Plugin *createPluginObject(PluginContext *context) override;
};

} // namespace kvr

#endif // KVRBEXPORTIMPORT_H
