//===- Benchmarks.h - the benchmark families and what they share -*- C++ -*-===//
//
// main() registers the families in an order that keeps one generated
// hierarchy alive at a time: everything that uses a case at one scale runs
// before the next case is made.
//
// Benchmark names: export/<case>/<scale>/<sink>, read/<case>/<scale>,
// host/<walk>/<scale>, peer/gt_save/P/<scale>, container/<state>/<operation>,
// graphml/<read|write>, graphml/chain/<depth>/<to_kvrb|from_kvrb>,
// compression/<case>/gzip/read.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_BENCH_BENCHMARKS_H
#define KVRB_BENCH_BENCHMARKS_H

#include "Generator.h"
#include "Graph.h"

#include <string>
#include <vector>

namespace kvrbbench {

/// The hierarchy of case `c` at scale `s`, made on first use. Making
/// another one releases it; the reference stays valid until then.
kvr::Graph &hierarchy(Case c, const Scale &s);

/// The bytes of the export of hierarchy(c, s), made on first use and kept
/// until another file is asked for.
const std::string &exportedFile(Case c, const Scale &s);

void registerExport(Case c, const Scale &s);
void registerRead(Case c, const Scale &s);
void registerHostWalks(const Scale &s);
/// graph-tool's .gt save of case P at scale `s`.
void registerPeer(const Scale &s);
void registerContainer();

/// A new VectorIterator over `nodes`, made where the caller cannot see its
/// type (Yardstick.cpp).
kvr::Iterator<kvr::node> *newVectorWalk(const std::vector<kvr::node> &nodes);
/// The GraphML case, when bench/run.sh names its file (KVRB_GRAPHML_CASE).
void registerGraphML();
/// The chain of nested graphs converted both ways (ChainBench.cpp).
void registerChain();
/// Reading gzip files beside inflating them alone (CompressionBench.cpp).
void registerCompression();

} // namespace kvrbbench

#endif // KVRB_BENCH_BENCHMARKS_H
