//===- Tokenizer.h - CSV records and cells, RFC 4180 ------------*- C++ -*-===//
//
// Cuts a stretch of text that starts at a record into records and cells: a
// record ends at "\n", "\r\n" or a lone "\r" outside quotes; a cell is
// quoted when it starts with '"', a '"' in it written twice. With white
// space as the delimiter, runs of spaces and tabs part the cells and those
// at a record's ends are no cells. Empty records (and, with white space,
// blank ones) and comment records are skipped. The text is only read: a
// cell is a view into it, or, where its quotes were written twice, into the
// unescaped copy kept for it. (Stretches tokenized side by side may start
// inside another's quoted cell, guessing, so none may change the text.)
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CSV_TOKENIZER_H
#define KVRB_CSV_TOKENIZER_H

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace csv {

/// How the text is cut.
struct Dialect {
  char delimiter = ',';  // ' ': runs of spaces and tabs
  std::string comments;  // a record starting with one of these is skipped
  bool whitespace() const { return delimiter == ' '; }
};

/// A cell: its text, and where it stood (its first byte, the quote of a
/// quoted one), for messages.
struct Cell {
  std::string_view text;
  const char *at;
  bool quoted;
};

/// A fault of the text itself: where (a byte of the stretch) and what.
struct TextFault {
  const char *at = nullptr;
  std::string message;
  explicit operator bool() const { return at != nullptr; }
};

/// What tokenize() came to.
struct Stop {
  /// Past the last record given to row(): where the next stretch starts.
  const char *next;
  /// The records ran past the text given, which goes on in more input:
  /// `next` starts the unfinished record.
  bool unfinished;
};

/// Calls row(cells) for each record of the text that starts before `limit`,
/// reading on up to `end` for the last one (`limit` <= `end`); the text
/// starts at a record. `cells` is reused from record to record. `final`:
/// the input ends at `end`, else a record reaching `end` is unfinished and
/// not given. Stops at the first fault, noting it in `fault`, or when row
/// returns false. The texts of cells with escaped quotes are kept in
/// `unescaped`, which only grows (its strings stay where they are).
template <typename Row>
Stop tokenize(const char *begin, const char *limit, const char *end, bool final, const Dialect &d,
              std::vector<Cell> &cells, std::deque<std::string> &unescaped, TextFault &fault, Row row) {
  const char *p = begin;
  const char delim = d.delimiter;
  const bool ws = d.whitespace();
  auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  auto lineEnd = [](char c) { return c == '\n' || c == '\r'; };
  // Past a line end at p; a "\r" at the end may be the first half of "\r\n".
  auto pastLineEnd = [&](const char *q) -> const char * {
    if (*q == '\r' && q + 1 < end && q[1] == '\n')
      return q + 2;
    return q + 1;
  };
  while (p < limit) {
    const char *record = p;
    if (ws)
      while (p < end && isSpace(*p))
        ++p;
    if (p < end && lineEnd(*p)) {
      if (*p == '\r' && p + 1 == end && !final)
        return {record, true};
      p = pastLineEnd(p);
      continue;
    }
    if (p == end)
      return {final ? p : record, !final};
    if (!d.comments.empty() && std::memchr(d.comments.data(), *p, d.comments.size()) != nullptr) {
      while (p < end && !lineEnd(*p))
        ++p;
      if (p == end)
        return {final ? p : record, !final};
      continue;
    }
    cells.clear();
    for (;;) {
      Cell c{std::string_view(), p, false};
      if (p < end && *p == '"') {
        c.quoted = true;
        const char *start = ++p;
        std::string *own = nullptr; // the text, where a quote was written twice
        for (;;) {
          const char *q = static_cast<const char *>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
          if (q == nullptr) {
            if (!final)
              return {record, true};
            fault.at = c.at;
            fault.message = "a quoted cell has no closing quote";
            return {record, false};
          }
          if (q + 1 == end && !final)
            return {record, true}; // the next byte may be a second quote
          if (q + 1 < end && q[1] == '"') {
            if (own == nullptr)
              own = &unescaped.emplace_back();
            own->append(p, q + 1);
            p = q + 2;
            continue;
          }
          if (own != nullptr)
            own->append(p, q);
          c.text = own != nullptr ? std::string_view(*own) : std::string_view(start, static_cast<std::size_t>(q - start));
          p = q + 1;
          break;
        }
        const char *after = p;
        if (ws)
          while (p < end && isSpace(*p))
            ++p;
        const bool parted = p == end || lineEnd(*p) || (ws ? p != after : *p == delim);
        if (!parted) {
          fault.at = p;
          fault.message = "text after a quoted cell's closing quote";
          return {record, false};
        }
      } else {
        const char *s = p;
        if (ws) {
          while (p < end && !isSpace(*p) && !lineEnd(*p))
            ++p;
        } else {
          while (p < end && *p != delim && !lineEnd(*p))
            ++p;
        }
        c.text = std::string_view(s, static_cast<std::size_t>(p - s));
      }
      cells.push_back(c);
      if (ws)
        while (p < end && isSpace(*p))
          ++p;
      if (p == end) {
        if (!final)
          return {record, true};
        break;
      }
      if (lineEnd(*p)) {
        if (*p == '\r' && p + 1 == end && !final)
          return {record, true};
        p = pastLineEnd(p);
        break;
      }
      if (!ws)
        ++p; // the delimiter
      if (!ws && p == end) {
        if (!final)
          return {record, true};
        cells.push_back(Cell{std::string_view(p, 0), p, false});
        break;
      }
    }
    if (!row(cells))
      return {p, false};
  }
  return {p, false};
}

} // namespace csv
} // namespace kvrb

#endif // KVRB_CSV_TOKENIZER_H
