//===- GmlBench.cpp - GML reading and writing, timed for bench/gml_bench.py ===//
//
//   kvrb_gml_bench read FILE REPS        the fastest of REPS reads of FILE
//   kvrb_gml_bench write FILE OUT REPS   FILE read once, then the fastest of
//                                        REPS writes of it to OUT (a fresh
//                                        file each time, as the peers get)
//
// Prints one JSON object: {"seconds": S, "nodes": N, "edges": M, "bytes": B}.
// Releasing the graph is not timed.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GML.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

namespace {

std::unique_ptr<kvr::Graph> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot open " + path);
  return kvrb::readGML(in);
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long long fileSize(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<long long>(in.tellg());
}

} // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "read" && argc == 4) || (mode == "write" && argc == 5))) {
    std::cerr << "usage: kvrb_gml_bench read FILE REPS | write FILE OUT REPS\n";
    return 2;
  }
  const int reps = std::max(1, std::atoi(argv[argc - 1]));
  double best = std::numeric_limits<double>::infinity();
  std::unique_ptr<kvr::Graph> g;
  try {
    if (mode == "read") {
      for (int i = 0; i < reps; ++i) {
        g.reset();
        const auto t0 = std::chrono::steady_clock::now();
        g = readFile(argv[2]);
        best = std::min(best, seconds(t0));
      }
    } else {
      g = readFile(argv[2]);
      for (int i = 0; i < reps; ++i) {
        std::remove(argv[3]);
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream os(argv[3], std::ios::binary | std::ios::trunc);
        kvrb::writeGML(os, *g);
        os.close();
        if (!os)
          throw std::runtime_error(std::string("cannot write ") + argv[3]);
        best = std::min(best, seconds(t0));
      }
    }
  } catch (const std::exception &e) {
    std::cerr << "kvrb_gml_bench: " << e.what() << "\n";
    return 1;
  }
  std::cout << "{\"seconds\": " << best << ", \"nodes\": " << g->nodeCount() << ", \"edges\": " << g->edgeCount()
            << ", \"bytes\": " << fileSize(mode == "read" ? argv[2] : argv[3]) << "}\n";
  return 0;
}
