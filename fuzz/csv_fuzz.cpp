//===- csv_fuzz.cpp - libFuzzer target for node, edge and subgraph tables -===//
//
// The first byte sets the options (delimiter, header, dense ids, the size of
// the stretches tokenized side by side) and which tables follow; the tables
// are separated by form feeds: edges, then nodes, then subgraphs. They must
// read or be refused with a DataError; a graph read is written back as its
// three tables, which may refuse it with a WriteError only; what is written
// must read again and be written the same.
//
//===----------------------------------------------------------------------===//
#include "RoundTrip.h"
#include "kvrb/Csv.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvrbfuzz::fault;

struct Tables {
  std::string edges, nodes, subgraphs;
  bool hasNodes = false, hasSubgraphs = false;
};

/// The tables written of what `t` reads as; false when it is refused.
bool rewrite(const Tables &t, const kvrb::CsvOptions &options, std::size_t stretchBytes, Tables &written) {
  std::istringstream edges(t.edges), nodes(t.nodes), subgraphs(t.subgraphs);
  std::unique_ptr<kvr::Graph> g;
  kvr::ReadOptions limits = kvrbfuzz::smallLimits();
  limits.stretchBytes = stretchBytes;
  try {
    g = kvrb::readCsv(edges, t.hasNodes ? &nodes : nullptr, t.hasSubgraphs ? &subgraphs : nullptr, options,
                      limits);
  } catch (const kvr::DataError &) {
    return false;
  }
  std::ostringstream e, n, s;
  try {
    kvrb::writeCsv(e, n, s, *g);
  } catch (const kvrb::WriteError &) {
    return false;
  }
  written.edges = e.str();
  written.nodes = n.str();
  written.subgraphs = s.str();
  written.hasNodes = written.hasSubgraphs = true;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint8_t flags = data[0];
  kvrb::CsvOptions options;
  static const char DELIMITERS[] = {0, ',', '\t', ' '};
  options.delimiter = DELIMITERS[flags & 3];
  options.header = (flags >> 2) & 1 ? 1 : -1;
  options.denseIds = (flags >> 3) & 1;
  Tables t;
  t.hasNodes = (flags >> 4) & 1;
  t.hasSubgraphs = (flags >> 5) & 1;
  // Stretches of a few bytes start inside quoted cells and rows, as those
  // of 1 MB do in large tables.
  static const std::size_t STRETCHES[] = {std::size_t(1) << 20, 1, 7, 64};
  const std::size_t stretchBytes = STRETCHES[flags >> 6];
  const std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::vector<std::string> parts(1);
  for (char c : rest) {
    if (c == '\f' && parts.size() < 3)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  parts.resize(3);
  t.edges = parts[0];
  t.nodes = parts[1];
  t.subgraphs = parts[2];
  Tables once, twice;
  if (!rewrite(t, options, stretchBytes, once))
    return 0;
  // What we write has a header, commas, and ids of their own.
  const kvrb::CsvOptions ours;
  if (!rewrite(once, ours, stretchBytes, twice))
    fault("what we wrote does not read back", once.edges + "\n---\n" + once.nodes + "\n---\n" + once.subgraphs);
  if (once.edges != twice.edges || once.nodes != twice.nodes || once.subgraphs != twice.subgraphs)
    fault("written twice differently", once.edges + "\n---\n" + twice.edges + "\n---\n" + once.nodes + "\n---\n" +
                                            twice.nodes + "\n---\n" + once.subgraphs + "\n---\n" + twice.subgraphs);
  return 0;
}
