//===- GmlBench.cpp - GML reading and writing, timed for bench/gml_bench.py ===//
//
//   kvrb_gml_bench read FILE REPS        the fastest of REPS reads of FILE
//   kvrb_gml_bench write FILE OUT REPS   FILE read once, then the fastest of
//                                        REPS writes of it to OUT (a fresh
//                                        file each time, as the peers get)
//
// Prints one JSON object: {"seconds": S, "cpu_seconds": C, "nodes": N,
// "edges": M, "bytes": B}: the fastest of the reps by the clock and by the
// process's CPU time (the kernel's part too: paging, writing the file),
// which a machine shared with other work changes far less. Releasing the
// graph is not timed.
//
//===----------------------------------------------------------------------===//
#include "kvrb/GML.h"

#include <chrono>
#include <cstdio>
#include <ctime>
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

double cpuSeconds(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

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
  double best = std::numeric_limits<double>::infinity(), bestCpu = best;
  std::unique_ptr<kvr::Graph> g;
  try {
    if (mode == "read") {
      for (int i = 0; i < reps; ++i) {
        g.reset();
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        g = readFile(argv[2]);
        bestCpu = std::min(bestCpu, cpuSeconds(c0));
        best = std::min(best, seconds(t0));
      }
    } else {
      g = readFile(argv[2]);
      for (int i = 0; i < reps; ++i) {
        std::remove(argv[3]);
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        std::ofstream os(argv[3], std::ios::binary | std::ios::trunc);
        kvrb::writeGML(os, *g);
        os.close();
        if (!os)
          throw std::runtime_error(std::string("cannot write ") + argv[3]);
        bestCpu = std::min(bestCpu, cpuSeconds(c0));
        best = std::min(best, seconds(t0));
      }
    }
  } catch (const std::exception &e) {
    std::cerr << "kvrb_gml_bench: " << e.what() << "\n";
    return 1;
  }
  std::cout << "{\"seconds\": " << best << ", \"cpu_seconds\": " << bestCpu << ", \"nodes\": " << g->nodeCount() << ", \"edges\": " << g->edgeCount()
            << ", \"bytes\": " << fileSize(mode == "read" ? argv[2] : argv[3]) << "}\n";
  return 0;
}
