//===- Format.cpp - the edge list dialects in the format registry ---------===//
//
// ".txt" and the other endings of plain lists read every dialect, told
// apart by the first lines; the SNAP, KONECT and MatrixMarket entries are
// also recognised by their first bytes, for inputs without an ending
// (KONECT's out.NAME, standard input).
//
//===----------------------------------------------------------------------===//
#include "kvrb/EdgeList.h"

#include "Error.h"
#include "kvrb/LineReader.h"
#include "kvrb/ValueText.h"

#include <algorithm>
#include <cctype>

namespace kvrb {
namespace {

const char *const PLAIN_EXTENSIONS[] = {".edgelist", ".edges", ".el", ".ncol", ".txt", nullptr};
const char *const NO_EXTENSIONS[] = {nullptr};
const char *const MTX_EXTENSIONS[] = {".mtx", nullptr};

std::string_view withoutBom(std::string_view head) {
  return head.substr(0, 3) == "\xEF\xBB\xBF" ? head.substr(3) : head;
}

std::string_view firstLine(std::string_view head) {
  head = withoutBom(head);
  return head.substr(0, head.find('\n'));
}

bool recognisesMtx(std::string_view head) { return startsLower(withoutBom(head), "%%matrixmarket"); }

bool recognisesKonect(std::string_view head) {
  Words w(firstLine(head));
  std::string_view percent, format;
  return w.next(percent) && percent == "%" && w.next(format) &&
         (format == "sym" || format == "asym" || format == "bip");
}

bool recognisesSnap(std::string_view head) {
  const std::string_view line = firstLine(head);
  return !line.empty() && line[0] == '#' && containsLower(line, "directed graph");
}

/// Lines of two to four numbers, the first two integers, and at least one
/// of them; comments and blank lines between. A list that names its nodes
/// by words is known by its ending or by --from: two words are too common a
/// line to mean an edge list.
bool recognisesPlain(std::string_view head) {
  // A head shorter than HEAD_SIZE is the whole input: its last line is whole too.
  const bool whole = head.size() < HEAD_SIZE;
  head = withoutBom(head);
  bool any = false;
  while (!head.empty()) {
    std::size_t end = head.find('\n');
    if (end == std::string_view::npos) {
      if (!whole)
        break;
      end = head.size();
    }
    std::string_view line = head.substr(0, end);
    head.remove_prefix(std::min(head.size(), end + 1));
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty() && (line[0] == '#' || line[0] == '%'))
      continue;
    Words w(line);
    std::string_view word;
    int n = 0;
    while (w.next(word)) {
      ++n;
      double v = 0;
      std::int64_t i = 0;
      if (n > 4 || (n <= 2 && !valuetext::parseLong(word, i)) || (n > 2 && !valuetext::parseDouble(word, v)))
        return false;
    }
    if (n == 1)
      return false;
    any = any || n >= 2;
  }
  return any;
}

std::unique_ptr<kvr::Graph> readAny(std::istream &in, const kvr::ReadOptions &options) {
  return readEdgeList(in, options, EdgeListDialect::Plain);
}
std::unique_ptr<kvr::Graph> readKonect(std::istream &in, const kvr::ReadOptions &options) {
  return readEdgeList(in, options, EdgeListDialect::Konect);
}
std::unique_ptr<kvr::Graph> readMtx(std::istream &in, const kvr::ReadOptions &options) {
  return readEdgeList(in, options, EdgeListDialect::MatrixMarket);
}

void writePlain(std::ostream &out, kvr::Graph &g, const WriteSettings &) {
  writeEdgeList(out, g, EdgeListDialect::Plain);
}
void writeSnap(std::ostream &out, kvr::Graph &g, const WriteSettings &) {
  writeEdgeList(out, g, EdgeListDialect::Snap);
}
void writeKonect(std::ostream &out, kvr::Graph &g, const WriteSettings &) {
  writeEdgeList(out, g, EdgeListDialect::Konect);
}
void writeMtx(std::ostream &out, kvr::Graph &g, const WriteSettings &) {
  writeEdgeList(out, g, EdgeListDialect::MatrixMarket);
}

} // namespace

const Format EDGELIST_FORMAT = {"edgelist", "edge list", PLAIN_EXTENSIONS, recognisesPlain, readAny, writePlain, false};
const Format SNAP_FORMAT = {"snap", "SNAP edge list", NO_EXTENSIONS, recognisesSnap, readAny, writeSnap, false};
const Format KONECT_FORMAT = {"konect", "KONECT", NO_EXTENSIONS, recognisesKonect, readKonect, writeKonect, false};
const Format MTX_FORMAT = {"mtx", "MatrixMarket", MTX_EXTENSIONS, recognisesMtx, readMtx, writeMtx, false};

} // namespace kvrb
