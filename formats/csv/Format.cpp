//===- Format.cpp - CSV and TSV tables in the format registry -------------===//
#include "kvrb/Csv.h"


#include <cctype>

namespace kvrb {
namespace {

const char *const EXTENSIONS[] = {".csv", ".tsv", nullptr};
const char *const ROLES[] = {"nodes", "subgraphs", nullptr};

/// Text that no other format claims: CSV has no first bytes of its own, so
/// it is never recognised from them.
bool recognises(std::string_view) { return false; }

std::unique_ptr<kvr::Graph> readAlone(std::istream &in, const kvr::ReadOptions &options) {
  return readCsv(in, nullptr, nullptr, CsvOptions::from(options.formatOptions), options);
}

std::unique_ptr<kvr::Graph> readTables(std::istream &in, std::istream *const *companions,
                                       const kvr::ReadOptions &options) {
  return readCsv(in, companions[0], companions[1], CsvOptions::from(options.formatOptions), options);
}

void writeAlone(std::ostream &, kvr::Graph &, const WriteSettings &) {
  throw WriteError("a graph goes out as an edge table, a node table and a subgraph table: name a file, "
                   "and the other tables go beside it");
}

void writeTables(std::ostream &out, std::ostream *const *companions, kvr::Graph &g, const WriteSettings &) {
  writeCsv(out, *companions[0], *companions[1], g);
}

/// edges.csv -> nodes.csv, subgraphs.csv; a_edges.tsv -> a_nodes.tsv;
/// graph.csv -> graph.nodes.csv: "edges" in the name, the last one, becomes
/// the role, else the role goes in front of the extension.
std::string beside(std::string_view path, std::string_view role) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameAt = slash == std::string_view::npos ? 0 : slash + 1;
  std::string name(path.substr(nameAt));
  std::string lower = name;
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t edges = lower.rfind("edges");
  std::string out(path.substr(0, nameAt));
  if (edges != std::string::npos) {
    out += name.substr(0, edges);
    out += role;
    out += name.substr(edges + 5);
    return out;
  }
  std::size_t ext = std::string::npos;
  for (const char *e : {".csv", ".tsv"}) {
    const std::size_t at = lower.rfind(e);
    if (at != std::string::npos && (ext == std::string::npos || at > ext))
      ext = at;
  }
  if (ext == std::string::npos)
    ext = lower.rfind('.');
  if (ext == std::string::npos || ext == 0)
    ext = name.size();
  out += name.substr(0, ext);
  out += '.';
  out += role;
  out += name.substr(ext);
  return out;
}

const Companions COMPANIONS = {ROLES, "edges.csv", beside, readTables, writeTables};

} // namespace

const Format CSV_FORMAT = {"csv", "CSV", EXTENSIONS, recognises, readAlone, writeAlone, false, &COMPANIONS};

} // namespace kvrb
