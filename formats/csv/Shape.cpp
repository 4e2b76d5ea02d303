//===- Shape.cpp - a table's delimiter and header, from its first lines ---===//
#include "Shape.h"

#include "kvrb/ValueText.h"

namespace kvrb {
namespace csv {
namespace {

using kvr::PropertyKind;

// ==== The dialect and the header ============================================

/// The head cut into lines outside quotes (the last, perhaps cut short,
/// left out unless the head is the whole input), comments and blank lines
/// left out.
std::vector<std::string_view> headLines(std::string_view head, bool whole, const std::string &comments) {
  std::vector<std::string_view> lines;
  bool inside = false;
  std::size_t start = 0;
  auto keep = [&](std::size_t end) {
    std::string_view line = head.substr(start, end - start);
    if (!line.empty() && line.find_first_not_of(" \t") != std::string_view::npos &&
        comments.find(line[0]) == std::string::npos)
      lines.push_back(line);
  };
  for (std::size_t i = 0; i < head.size() && lines.size() < 20; ++i) {
    const char c = head[i];
    if (c == '"')
      inside = !inside;
    else if (!inside && (c == '\n' || c == '\r')) {
      keep(i);
      start = i + 1;
    }
  }
  if (whole && start < head.size() && lines.size() < 20)
    keep(head.size());
  return lines;
}

std::size_t countOutsideQuotes(std::string_view line, char c) {
  std::size_t n = 0;
  bool inside = false;
  for (char x : line) {
    if (x == '"')
      inside = !inside;
    else if (x == c && !inside)
      ++n;
  }
  return n;
}

/// The delimiter that parts every line of the head into as many cells:
/// tab, comma, semicolon, then bar; else the one the first line has most
/// of; else white space where the first line has some; else a comma.
char findDelimiter(const std::vector<std::string_view> &lines) {
  const char candidates[] = {'\t', ',', ';', '|'};
  if (lines.empty())
    return ',';
  for (char c : candidates) {
    const std::size_t n = countOutsideQuotes(lines[0], c);
    bool same = n != 0;
    for (std::size_t i = 1; i < lines.size() && same; ++i)
      same = countOutsideQuotes(lines[i], c) == n;
    if (same)
      return c;
  }
  char best = 0;
  std::size_t most = 0;
  for (char c : candidates) {
    const std::size_t n = countOutsideQuotes(lines[0], c);
    if (n > most) {
      best = c;
      most = n;
    }
  }
  if (best != 0)
    return best;
  return lines[0].find_first_of(" \t") != std::string_view::npos ? ' ' : ',';
}

bool numeric(std::string_view s) {
  double d = 0;
  return !s.empty() && valuetext::parseDouble(s, d);
}

/// The first records of the head.
std::vector<std::vector<std::string>> firstRecords(std::string_view head, bool whole, const Dialect &d,
                                                   std::size_t count) {
  std::vector<std::vector<std::string>> out;
  std::vector<Cell> cells;
  std::deque<std::string> unescaped;
  TextFault fault;
  const char *end = head.data() + head.size();
  tokenize(head.data(), end, end, whole, d, cells, unescaped, fault,
           [&](const std::vector<Cell> &c) {
             std::vector<std::string> row;
             for (const Cell &x : c)
               row.emplace_back(x.text);
             out.push_back(std::move(row));
             return out.size() < count;
           });
  return out;
}

} // namespace

Shape findShape(TableInput &in, const CsvOptions &o, TableKind kind) {
  const std::size_t HEAD = 1 << 16;
  const std::string_view head = in.head(HEAD);
  const bool whole = head.size() < HEAD;
  Shape s;
  s.dialect.comments = o.comments;
  s.dialect.delimiter = o.delimiter != 0 ? o.delimiter : findDelimiter(headLines(head, whole, o.comments));
  const std::vector<std::vector<std::string>> first = firstRecords(head, whole, s.dialect, 2);
  if (first.empty()) {
    s.empty = true;
    return s;
  }
  const std::vector<std::string> &top = first[0];
  s.columns = top.size();
  if (o.header >= 0) {
    s.header = o.header == 1;
  } else {
    // A header names a role or a type, or has text over a number.
    s.header = false;
    for (std::size_t c = 0; c < top.size() && !s.header; ++c) {
      const ColumnHead h = parseHead(top[c]);
      int rank = 0;
      s.header = h.type || h.role != Role::None || (kind == TableKind::Edges && edgeRoleOf(h.name) != Role::None) ||
                 (kind != TableKind::Edges && nodeRoleOf(h.name, rank) != Role::None) ||
                 (kind == TableKind::Subgraphs && h.name == PARENT_COLUMN) || top[c] == SUBGRAPHS_COLUMN ||
                 (first.size() > 1 && c < first[1].size() && !top[c].empty() && !numeric(top[c]) &&
                  numeric(first[1][c]));
    }
  }
  for (std::size_t c = 0; c < top.size(); ++c) {
    ColumnHead h;
    if (s.header) {
      h = parseHead(top[c]);
      s.raw.push_back(top[c]);
    }
    if (h.name.empty() && h.role == Role::None)
      h.name = !s.header && kind == TableKind::Edges && c < 2 ? (c == 0 ? "source" : "target")
               : !s.header && kind == TableKind::Edges && c == 2 && top.size() == 3 ? "weight"
                                                                                     : unnamedColumn(c);
    s.heads.push_back(std::move(h));
  }
  return s;
}

} // namespace csv
} // namespace kvrb
