//===- KVRBExport.cpp - the plugin's factory, metadata and export frame ---===//
//
// Loading the library constructs KVRBExportFactoryInitializer, which
// registers the factory with the host's plugin registry. exportGraph writes
// the header itself and calls the section writers in file order; the
// sections live in their own files.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"

#include "ByteOrder.h"
#include "FastPaths.h"
#include "Kavro.h"
#include "PluginLister.h"

#include <vector>

namespace kvr {

// ---- Factory and registration ---------------------------------------------

KVRBExportFactory::KVRBExportFactory() { PluginLister::registerPlugin(this); }

Plugin *KVRBExportFactory::createPluginObject(PluginContext *context) {
  // The caller owns the object and deletes it through Plugin's destructor.
  return new KVRBExport(context);
}

// Lives as long as the library stays loaded; the registry borrows it.
static KVRBExportFactory KVRBExportFactoryInitializer;

// ---- Plugin object and metadata -------------------------------------------

KVRBExport::KVRBExport(const PluginContext *context)
    : ExportModule(context), nodeIndex(std::in_place, true), edgeIndex(std::in_place, true) {}

std::string KVRBExport::icon() const { return ":/kvrb/kvrb_icon.png"; }
std::string KVRBExport::name() const { return "KVRB Export"; }
std::string KVRBExport::group() const { return "File"; }
std::string KVRBExport::author() const { return "The KVRB Export authors"; }
std::string KVRBExport::date() const { return "13/07/2012"; }
std::string KVRBExport::info() const { return "Saves a graph in Kavro binary format"; }
std::string KVRBExport::release() const { return "1.0"; }
std::string KVRBExport::kavroRelease() const { return "4.5"; }
std::string KVRBExport::fileExtension() const { return "kvrb"; }

// ---- Header ----------------------------------------------------------------

void KVRBHeader::toBytes(unsigned char out[SIZE]) const {
  // Example: 3 nodes, 2 edges give
  //   1B 4C 79 22  01 00 00 00  03 00 00 00  02 00 00 00
  storeLE32(out, magicNumber);
  out[4] = major;
  out[5] = minor;
  out[6] = 0;
  out[7] = 0;
  storeLE32(out + 8, numNodes);
  storeLE32(out + 12, numEdges);
}

void KVRBExport::writeHeader(std::ostream &os) {
  unsigned char bytes[KVRBHeader::SIZE];
  KVRBHeader(graph->nodeCount(), graph->edgeCount()).toBytes(bytes);
  os.write(reinterpret_cast<const char *>(bytes), KVRBHeader::SIZE);
}

// ---- The export --------------------------------------------------------------

bool KVRBExport::exportGraph(std::ostream &os) {
  if (graph == nullptr)
    return false;
  graph = graph->getRootGraph();
  fast_ = fastPaths();
  // A fresh numbering for every export: entries left by an earlier export of
  // elements that have since gone must not leak into this one.
  nodeIndex.emplace(fast_);
  edgeIndex.emplace(fast_);

  writeHeader(os);
  renumberNodes();
  writeEdges(os);
  // Owned here until the end of the export; the property section walks the
  // same list.
  std::vector<Graph *> vSubGraphs;
  // A failed stream drops every later byte, so the remaining sections are
  // not worth writing.
  if (os.fail() || !writeSubGraphs(os, vSubGraphs))
    return false;
  // writeProperties answers false too for a stream that has failed by its end.
  // The host's bitmap directory is read once, so the whole file has one.
  if (os.fail() || !writeProperties(os, vSubGraphs, kvrb::ViewPaths(KavroBitmapDir)))
    return false;
  writeAttributes(os, graph);
  return !os.fail();
}

} // namespace kvr
