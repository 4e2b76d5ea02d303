//===- PluginHarness.h - load the plugin as the host does -------*- C++ -*-===//
//
// Tests load the built plugin module with dlopen, exactly as the host does,
// and reach it only through the plugin registry and the ExportModule
// interface. The module's path comes from the build (KVRB_PLUGIN_PATH).
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_TESTS_PLUGINHARNESS_H
#define KVRB_TESTS_PLUGINHARNESS_H

#include "ByteOrder.h"
#include "ByteReader.h"
#include "DataSet.h"
#include "Graph.h"
#include "Plugin.h"
#include "PluginLister.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kvrbtest {

constexpr const char *PLUGIN_NAME = "KVRB Export";

/// Loads the plugin module once per process and keeps it loaded: the
/// registry borrows the module's factory.
inline void *loadPlugin() {
  static void *handle = [] {
    void *h = dlopen(KVRB_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr)
      ADD_FAILURE() << "dlopen failed: " << dlerror();
    return h;
  }();
  return handle;
}

/// A new export plugin object working on `g` (may be null).
inline std::unique_ptr<kvr::ExportModule> makeExporter(kvr::Graph *g) {
  loadPlugin();
  kvr::AlgorithmContext context(g, nullptr, nullptr);
  std::unique_ptr<kvr::Plugin> p =
      kvr::PluginLister::instance().getPluginObject(PLUGIN_NAME, &context);
  if (p == nullptr) {
    ADD_FAILURE() << "the registry has no plugin named " << PLUGIN_NAME;
    return nullptr;
  }
  auto *ex = dynamic_cast<kvr::ExportModule *>(p.get());
  if (ex == nullptr) {
    ADD_FAILURE() << PLUGIN_NAME << " is not an ExportModule";
    return nullptr;
  }
  p.release();
  return std::unique_ptr<kvr::ExportModule>(ex);
}

struct ExportResult {
  bool ok;
  std::string bytes;
};

/// Exports the hierarchy of `g` with a new plugin object into `os`; false
/// also when the plugin cannot be made.
inline bool exportToStream(kvr::Graph *g, std::ostream &os) {
  std::unique_ptr<kvr::ExportModule> ex = makeExporter(g);
  return ex != nullptr && ex->exportGraph(os);
}

/// Exports the hierarchy of `g` with a new plugin object into a string.
inline ExportResult exportToString(kvr::Graph *g) {
  std::ostringstream os;
  bool ok = exportToStream(g, os);
  return {ok, os.str()};
}

/// What `write` puts into a stream: expected bytes built with the host's
/// own serializers.
template <typename Write> std::string bytesOf(Write write) {
  std::ostringstream os;
  write(os);
  return os.str();
}

/// `v` as the file writes it: 4 bytes, little-endian.
inline std::string le32(std::uint32_t v) {
  unsigned char b[4];
  kvr::storeLE32(b, v);
  return std::string(reinterpret_cast<const char *>(b), 4);
}

/// A name or type name as the property section writes it: length, bytes.
inline std::string counted(const std::string &s) { return le32(static_cast<std::uint32_t>(s.size())) + s; }

/// The head of the property record of `p` when it is not a view path
/// property: name, graph id, type name, then the defaults as the property
/// serializes them.
inline std::string propertyHead(const kvr::PropertyInterface &p) {
  return counted(p.getName()) + le32(p.getGraph()->getId()) + counted(p.getPropertyTypeName()) +
         bytesOf([&p](std::ostream &os) {
           p.writeNodeDefaultValue(os);
           p.writeEdgeDefaultValue(os);
         });
}

/// The attribute record of graph `g` when the file carries `set` for it:
/// id, the serialized set, ")".
inline std::string attributeRecord(const kvr::Graph &g, const kvr::DataSet &set) {
  return le32(g.getId()) + bytesOf([&set](std::ostream &os) { kvr::DataSet::write(os, set); }) + ")";
}

/// A range or edge record: (first, last) or (source, target).
typedef std::pair<std::uint32_t, std::uint32_t> Pair;

/// Reads `count` records of two 32-bit integers; `what` names them in
/// errors.
inline std::vector<Pair> readPairs(kvr::ByteReader &in, std::uint32_t count, const char *what) {
  in.requireItems(count, 8, what);
  std::vector<Pair> pairs(count);
  for (Pair &p : pairs) {
    p.first = in.u32(what);
    p.second = in.u32(what);
  }
  return pairs;
}

struct SubGraphRecord {
  std::uint32_t id, parent;
  std::vector<Pair> nodes, edges; // range records, in file order
};

struct HierarchySection {
  std::vector<SubGraphRecord> subGraphs;
  std::size_t end; // offset of the first byte after the section
};

/// Reads the subgraph hierarchy section of the exported file `file`. Throws
/// kvr::FormatError when the file ends before the section does.
inline HierarchySection readHierarchy(const std::string &file) {
  kvr::ByteReader in(file.data(), file.size());
  in.bytes(12, "header");
  in.bytes(std::size_t(in.u32("edge count")) * 8, "edge records");
  HierarchySection section;
  const std::uint32_t count = in.u32("subgraph count");
  in.requireItems(count, 16, "subgraph"); // ids and two range counts
  section.subGraphs.resize(count);
  for (SubGraphRecord &sg : section.subGraphs) {
    sg.id = in.u32("subgraph id");
    sg.parent = in.u32("parent id");
    sg.nodes = readPairs(in, in.u32("range count"), "node range");
    sg.edges = readPairs(in, in.u32("range count"), "edge range");
  }
  section.end = static_cast<std::size_t>(in.offset());
  return section;
}

/// Where the property section of the exported file `file` starts.
inline std::size_t propertySectionOffset(const std::string &file) { return readHierarchy(file).end; }

} // namespace kvrbtest

#endif // KVRB_TESTS_PLUGINHARNESS_H
