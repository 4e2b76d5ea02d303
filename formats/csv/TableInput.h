//===- TableInput.h - a table read in blocks, cut among threads -*- C++ -*-===//
//
// A table is read from its stream block by block (never whole), and each
// block is cut into stretches that threads tokenize side by side: a stretch
// starts after a line end, guessing that it is outside quotes; where the
// stretch before it ends elsewhere (a quoted line end), the guess was wrong
// and the stretch is tokenized again from there. Each stretch feeds a Part
// of its own; the parts are then taken in order, so the result is the same
// as one thread's.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CSV_TABLEINPUT_H
#define KVRB_CSV_TABLEINPUT_H

#include "Tokenizer.h"

#include "Error.h"
#include "ReadOptions.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace kvrb {
namespace csv {

/// What a stretch's rows were made into, and its first fault.
class Part {
public:
  virtual ~Part() = default;
  /// One row; false to stop at a fault noted in `fault`.
  virtual bool row(const std::vector<Cell> &cells, TextFault &fault) = 0;
  /// After the stretch's last row (or its fault), in the thread that gave
  /// the rows.
  virtual void finish() {}
};

/// A table's text, block by block.
class TableInput {
public:
  /// Reads from `in` (borrowed); `budget` grows with the bytes read.
  /// Stretches are about `stretchBytes` long (kvr::ReadOptions), a block
  /// one for each thread; 0: one thread tokenizes every block whole.
  TableInput(std::istream &in, kvr::ReadBudget &budget, std::size_t stretchBytes);

  /// The first bytes, at least `bytes` of them unless the input is shorter,
  /// past a UTF-8 byte order mark: what the dialect is found from.
  std::string_view head(std::size_t bytes);
  /// Tokenizes the whole input in `d`, skipping the first `skipRows` rows
  /// (the header); `makePart` gives a new Part for each stretch, and
  /// `take(part)` is called with each in input order. A fault (of the text,
  /// or a part's) is thrown at its line and column, after the parts before
  /// it were taken.
  void run(const Dialect &d, std::size_t skipRows, const std::function<std::unique_ptr<Part>()> &makePart,
           const std::function<void(Part &)> &take);
  /// The line and column of `at`, a byte of the block being taken (a cell
  /// a part kept).
  kvr::Where where(const char *at) const;

private:
  /// Reads more into buf_ after its end_ bytes; false at the input's end.
  bool fill(std::size_t want);

  std::istream &in_;
  kvr::ReadBudget &budget_;
  const std::size_t stretchBytes_;
  std::uint64_t read_ = 0;
  std::vector<char> buf_;
  std::size_t start_ = 0, end_ = 0; // the unread text in buf_
  bool eof_ = false;
  bool bomChecked_ = false;
  // The block being taken: its first byte and first line, for where().
  const char *blockStart_ = nullptr;
  std::int64_t blockLine_ = 1;
};

} // namespace csv
} // namespace kvrb

#endif // KVRB_CSV_TABLEINPUT_H
