//===- Hierarchies.cpp - the generated hierarchies and their files ---------===//
//
// A 10M-edge hierarchy takes a few hundred megabytes and seconds to make, so
// each is made once and kept while the benchmarks that use it run, and
// only one is kept at a time.
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "PluginLoader.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace kvrbbench {

namespace {

struct Key {
  Case c = Case::T;
  const char *scale = nullptr;
  bool is(Case other, const Scale &s) const { return scale != nullptr && c == other && std::strcmp(scale, s.name) == 0; }
};

Key graphKey, fileKey;
std::unique_ptr<kvr::Graph> graph;
std::string file;

} // namespace

kvr::Graph &hierarchy(Case c, const Scale &s) {
  if (!graphKey.is(c, s)) {
    // Released before the next is made, so two never coexist.
    graph.reset();
    graphKey = Key();
    graph = makeCase(c, s);
    graphKey = Key{c, s.name};
  }
  return *graph;
}

const std::string &exportedFile(Case c, const Scale &s) {
  if (!fileKey.is(c, s)) {
    std::string().swap(file);
    fileKey = Key();
    std::ostringstream os;
    if (!makeExporter(&hierarchy(c, s))->exportGraph(os))
      throw std::runtime_error("the export failed");
    file = os.str();
    fileKey = Key{c, s.name};
  }
  return file;
}

} // namespace kvrbbench
