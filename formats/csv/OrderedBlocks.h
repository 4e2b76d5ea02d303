//===- OrderedBlocks.h - text made in blocks on threads, taken in order -*- C++ -*-===//
#ifndef KVRB_CSV_ORDEREDBLOCKS_H
#define KVRB_CSV_ORDEREDBLOCKS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kvrb {
namespace csv {

/// Blocks 0 to `count` - 1 of text: make(k, text) appends block k to an
/// empty `text` on one of `threads` worker threads, at most twice as many
/// blocks ahead of the one taken last (so the memory held is bounded);
/// take(text) gets them in order on the calling thread. A throw in either
/// stops the workers and reaches the caller once they are joined. `make`
/// runs concurrently with itself and with `take`: it may only read what
/// they share.
void inOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, std::string &)> &make,
             const std::function<void(std::string_view)> &take);

} // namespace csv
} // namespace kvrb

#endif // KVRB_CSV_ORDEREDBLOCKS_H
