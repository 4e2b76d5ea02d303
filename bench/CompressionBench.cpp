//===- CompressionBench.cpp - reading gzip files beside inflating them alone ===//
//
// compression/<case>/gzip/read reads <case> gzip-compressed through the
// registry (kvrb::readAs, inflating in its own thread while the format
// parses) and, in the same iteration, inflates the same file alone through
// the same library into nothing and reads the uncompressed file. Counters:
// inflate_s, plain_s and read_s (seconds), x_inflate (inflate_s / read_s:
// 1 means reading costs no more than inflating; the target is 0.8 at
// least), x_plain (plain_s / read_s: 1 means the compression costs the
// read nothing), MBps (10^6 inflated bytes a second of reading), ratio
// (inflated over compressed size).
//
// Cases, each made once in KVRB_BENCH_DIR (default: the temporary folder):
//   graphml  the GraphML case of bench/run.sh (KVRB_GRAPHML_CASE), gzipped
//   csv      10M edges "source,target,weight" between string ids of 1M
//            nodes with a double weight, when the registry has "csv"
//   edgelist the same edges as a plain list "u v weight" of integer ids
//
//===----------------------------------------------------------------------===//
#include "Benchmarks.h"
#include "Sinks.h"

#include "kvrb/Compression.h"
#include "kvrb/Formats.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvrbbench {
namespace {

bool exists(const std::string &path) { return std::ifstream(path).good(); }

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::uint64_t sizeOf(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return static_cast<std::uint64_t>(in.tellg());
}

/// `plain` gzipped beside it as `gz`, made once (through a temporary name,
/// so that a run cut short leaves no half file).
void gzipOnce(const std::string &plain, const std::string &gz) {
  if (exists(gz))
    return;
  {
    std::ifstream in(plain, std::ios::binary);
    std::ofstream out(gz + ".part", std::ios::binary | std::ios::trunc);
    kvrb::CompressingStream z(kvrb::Compression::Gzip, *out.rdbuf());
    z << in.rdbuf();
    z.finish();
    out.close();
    if (!out)
      throw std::runtime_error("cannot write " + gz);
  }
  std::rename((gz + ".part").c_str(), gz.c_str());
}

/// 10M edges between random nodes of 1M with a double weight, a line each
/// as `line` (printf: source, target, weight) gives it, after `header`;
/// made once.
void makeEdges(const std::string &path, const char *header, const char *line) {
  if (exists(path))
    return;
  constexpr unsigned NODES = 1000000, EDGES = 10000000;
  std::mt19937_64 random(11);
  std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
  std::string chunk = header;
  char text[96];
  for (unsigned e = 0; e < EDGES; ++e) {
    const int n = std::snprintf(text, sizeof text, line, unsigned(random() % NODES), unsigned(random() % NODES),
                                double(random() % 1000000) / 1e5);
    chunk.append(text, static_cast<std::size_t>(n));
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
  out.close();
  if (!out)
    throw std::runtime_error("cannot write " + path);
  std::rename((path + ".part").c_str(), path.c_str());
}

void makeCsv(const std::string &path) { makeEdges(path, "source,target,weight\n", "n%u,n%u,%.6f\n"); }
void makeEdgeList(const std::string &path) { makeEdges(path, "", "%u %u %.6f\n"); }

double inflateAlone(const std::string &gz, std::uint64_t &inflated) {
  const auto t0 = std::chrono::steady_clock::now();
  std::ifstream in(gz, std::ios::binary);
  kvrb::DecompressingStream z(kvrb::Compression::Gzip, *in.rdbuf());
  std::vector<char> sink(1 << 18);
  inflated = 0;
  for (std::streamsize got; (got = z.rdbuf()->sgetn(sink.data(), static_cast<std::streamsize>(sink.size()))) > 0;)
    inflated += static_cast<std::uint64_t>(got);
  z.finish();
  return seconds(t0);
}

/// Seconds to read `path` in `format` through the registry, the
/// hierarchy's release left out.
double readSeconds(const std::string &path, const kvrb::Format *format) {
  const auto t0 = std::chrono::steady_clock::now();
  std::unique_ptr<kvr::Graph> g;
  {
    std::ifstream in(path, std::ios::binary);
    g = kvrb::readAs(in, kvr::ReadOptions(), *format);
  }
  return seconds(t0);
}

void gzipReadBenchmark(benchmark::State &state, std::string plain, std::string gz, const kvrb::Format *format) {
  double inflateTotal = 0, readTotal = 0, plainTotal = 0;
  std::uint64_t inflated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    inflateTotal += inflateAlone(gz, inflated);
    plainTotal += readSeconds(plain, format);
    state.ResumeTiming();
    const double t = readSeconds(gz, format);
    readTotal += t;
    state.SetIterationTime(t);
  }
  if (state.iterations() == 0 || readTotal == 0)
    return;
  const double n = double(state.iterations());
  state.counters["inflate_s"] = inflateTotal / n;
  state.counters["read_s"] = readTotal / n;
  state.counters["plain_s"] = plainTotal / n;
  state.counters["x_inflate"] = inflateTotal / readTotal;
  state.counters["x_plain"] = plainTotal / readTotal;
  state.counters["MBps"] = double(inflated) / (readTotal / n) / 1e6;
  state.counters["ratio"] = double(inflated) / double(sizeOf(gz));
}

/// `make` (null for none) makes the plain file.
void registerCase(const char *name, const std::string &plain, const kvrb::Format *format,
                  void (*make)(const std::string &)) {
  const std::string gz = benchDir() + "/kvrb-bench-compression-" + name + ".gz";
  benchmark::RegisterBenchmark((std::string("compression/") + name + "/gzip/read").c_str(),
                               [plain, gz, format, make](benchmark::State &state) {
                                 if (make != nullptr)
                                   make(plain);
                                 gzipOnce(plain, gz);
                                 gzipReadBenchmark(state, plain, gz, format);
                               })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

} // namespace

void registerCompression() {
  const char *graphml = std::getenv("KVRB_GRAPHML_CASE");
  if (graphml != nullptr && *graphml != '\0')
    registerCase("graphml", graphml, kvrb::formatNamed("graphml"), nullptr);
  if (const kvrb::Format *csv = kvrb::formatNamed("csv"))
    registerCase("csv", benchDir() + "/kvrb-bench-compression-edges.csv", csv, makeCsv);
  if (const kvrb::Format *list = kvrb::formatNamed("edgelist"))
    registerCase("edgelist", benchDir() + "/kvrb-bench-compression-edges.txt", list, makeEdgeList);
}

} // namespace kvrbbench
