//===- CaseFiles.cpp - the file of every benchmark case, to compare builds -===//
//
// Usage: kvrb_case_files DIR [SCALE...]
// Writes the export of every case of Generator.h at each SCALE (default: 1M
// and 10M) to DIR/<case>-<scale>.kvrb, through the plugin loaded as the
// host loads it. bench/compare_files.sh builds it against two source trees
// and their builds and compares the files byte for byte, so it uses only
// what every tree's Generator.h and PluginLoader.h give.
//
//===----------------------------------------------------------------------===//
#include "Generator.h"
#include "PluginLoader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  using namespace kvrbbench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvrb_case_files DIR [SCALE...]\n");
    return 2;
  }
  std::vector<Scale> scales;
  for (int i = 2; i < argc; ++i) {
    bool known = false;
    for (const Scale &s : {SCALE_100K, SCALE_1M, SCALE_10M})
      if (std::strcmp(argv[i], s.name) == 0) {
        scales.push_back(s);
        known = true;
      }
    if (!known) {
      std::fprintf(stderr, "kvrb_case_files: no scale %s (100k, 1M, 10M)\n", argv[i]);
      return 2;
    }
  }
  if (scales.empty())
    scales = {SCALE_1M, SCALE_10M};
  for (const Scale &s : scales)
    for (Case c : {Case::T, Case::P, Case::H, Case::S, Case::PD, Case::M}) {
      const std::string path = std::string(argv[1]) + "/" + caseName(c) + "-" + s.name + ".kvrb";
      std::unique_ptr<kvr::Graph> g = makeCase(c, s);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      const bool ok = makeExporter(g.get())->exportGraph(out);
      out.close();
      if (!ok || !out) {
        std::fprintf(stderr, "kvrb_case_files: the export to %s failed\n", path.c_str());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  return 0;
}
