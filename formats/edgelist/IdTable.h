//===- IdTable.h - foreign node ids to nodes, through one hash table -*- C++ -*-===//
//
// An edge list names its nodes by words: integers (SNAP's, up to 64 bits)
// or any text (the ncol form). Each distinct word is one node, numbered in
// the order the words first come. Words are kept as integers while every
// one is an integer's one text (so "0" and "00" are two nodes), else as
// text; the ids go to the root's kvrb.id typed accordingly.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_EDGELIST_IDTABLE_H
#define KVRB_EDGELIST_IDTABLE_H

#include "Graph.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace edgelist {

class IdTable {
public:
  IdTable();
  /// The number of `word`'s node, a new one (`made`) when it is new.
  std::uint32_t index(std::string_view word, bool &made);
  std::size_t size() const { return count_; }
  /// The text of node `i`'s id.
  std::string text(std::uint32_t i) const;
  /// Records node i's id for nodes.front().id + i in the root's kvrb.id:
  /// int or long while every id is an integer, string otherwise.
  void record(kvr::Graph &root, kvr::node first) const;

private:
  static std::uint64_t hashOf(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) + 0x9E3779B97F4A7C15u) * 0xBF58476D1CE4E5B9u;
  }
  static std::uint64_t hashOf(std::string_view s);
  std::string_view word(std::uint32_t i) const {
    return std::string_view(chars_.data() + starts_[i], starts_[i + 1] - starts_[i]);
  }
  /// Where `hash` starts its probe.
  std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  void grow();
  /// Turns the integers into their texts, for a word that is no integer.
  void toText();
  void place(std::uint32_t i, std::uint64_t hash);

  bool integers_ = true;
  std::vector<std::int64_t> ints_;   // integers: node i's id
  std::vector<char> chars_;          // text: every id's bytes, one after another
  std::vector<std::size_t> starts_;  // text: node i's id is chars_[starts_[i], starts_[i + 1])
  std::vector<std::uint32_t> slots_; // node number + 1, 0 for an empty slot; a power of two long
  unsigned shift_;                   // 64 - log2(slots_.size())
  std::uint32_t count_ = 0;
};

} // namespace edgelist
} // namespace kvrb

#endif // KVRB_EDGELIST_IDTABLE_H
