//===- kvrb/OrderedBlocks.h - text made in blocks on threads, taken in order -*- C++ -*-===//
//
// A writer of many rows (a table, an edge list) formats blocks of them side
// by side and writes them in order.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_ORDEREDBLOCKS_H
#define KVRB_ORDEREDBLOCKS_H

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace kvrb {

/// Blocks 0 to `count` - 1 of text: make(k, text) appends block k to an
/// empty `text` on one of `threads` worker threads, at most twice as many
/// blocks ahead of the one taken last (so the memory held is bounded);
/// take(text) gets them in order on the calling thread. A throw in either
/// stops the workers and reaches the caller once they are joined. `make`
/// runs concurrently with itself and with `take`: it may only read what
/// they share.
void inOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, std::string &)> &make,
             const std::function<void(std::string_view)> &take);

/// Rows 0 to `count` - 1 of a document: row(text, k) appends row k, and
/// take() gets them in order, in blocks of ROWS_PER_BLOCK. With `parallel`
/// the blocks are made on up to MAX_THREADS threads (inOrder), else one
/// after another on the calling thread.
constexpr std::size_t ROWS_PER_BLOCK = std::size_t(1) << 14;
constexpr unsigned MAX_THREADS = 8;
void rowsInOrder(std::size_t count, bool parallel, const std::function<void(std::string &, std::size_t)> &row,
                 const std::function<void(std::string_view)> &take);

/// Text staged and written to a stream in large writes; a write the
/// stream fails throws WriteError(`failure`). Borrows the stream.
class StagedOutput {
public:
  /// What is staged before flushIfFull() writes it.
  static constexpr std::size_t BLOCK = std::size_t(1) << 20;
  StagedOutput(std::ostream &os, const char *failure) : os_(os), failure_(failure) {}
  std::string &text() { return buf_; }
  void flushIfFull() {
    if (buf_.size() >= BLOCK)
      flush();
  }
  void flush() {
    put(buf_);
    buf_.clear();
  }
  /// Writes what is staged, then `block`.
  void write(std::string_view block) {
    flush();
    put(block);
  }

private:
  void put(std::string_view bytes);

  std::ostream &os_;
  const char *failure_;
  std::string buf_;
};

} // namespace kvrb

#endif // KVRB_ORDEREDBLOCKS_H
