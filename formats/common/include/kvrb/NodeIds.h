//===- kvrb/NodeIds.h - foreign node ids to host nodes ----------*- C++ -*-===//
//
// Text formats name nodes by ids of their own: names, or numbers of any size
// (SNAP's and Neo4j's run past 32 bits). One open-addressing table maps each
// id's text to its host node, so an id costs one slot whatever its value
// (never a node for every number below the largest, as igraph makes them),
// and store() keeps the ids in kvrb.id as docs/identity.md says.
//
// Ids are compared as text: "0" and "00" are two nodes. They are kept as
// numbers only where every id is a number written as the host writes one, so
// that each comes back as it was.
//
// Small numbers (smallNumber(): "0", "17", never "017") are found by value
// in an array instead, while the array stays within what the hash table
// would hold for the same ids (kvr::fastPaths(): the general path hashes
// every id). A reader that parses its ids side by side gives them by
// value (findNumber(), insertNumber()), so no text is hashed.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_NODEIDS_H
#define KVRB_NODEIDS_H

#include "Graph.h"
#include "Handles.h"
#include "TypeRegistry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvrb {

class NodeIds {
public:
  /// About what one id holds in the table, in bytes, for a reader's budget
  /// (two slots of 32 bytes at the table's fullest).
  static constexpr std::size_t BYTES_PER_ID = 64;

  /// An empty table; it takes the array of small numbers where
  /// kvr::fastPaths() says so.
  NodeIds();
  NodeIds(const NodeIds &) = delete;
  NodeIds &operator=(const NodeIds &) = delete;
  NodeIds(NodeIds &&) = default;
  NodeIds &operator=(NodeIds &&) = default;

  /// What find() and insert() search `id` by; worked out once, it may be
  /// given to both (and to prefetch()).
  static std::uint64_t hash(std::string_view id);

  /// The node of `id`; an invalid node for none.
  kvr::node find(std::string_view id) const { return find(id, hash(id)); }
  kvr::node find(std::string_view id, std::uint64_t h) const;
  /// The node of `id` when it has one; else gives it `n` and returns `n`.
  kvr::node insert(std::string_view id, kvr::node n) { return insert(id, hash(id), n); }
  kvr::node insert(std::string_view id, std::uint64_t h, kvr::node n);
  /// Starts loading the slot a search by `h` begins at, so that a find()
  /// or insert() a little later does not wait for memory.
  void prefetch(std::uint64_t h) const {
    if (capacity_ != 0)
      __builtin_prefetch(&slots_[h & (capacity_ - 1)]);
  }
  /// prefetch() for a small number, looked up by its value `v`.
  void prefetchNumber(std::uint32_t v) const {
    if (v < direct_.size())
      __builtin_prefetch(&direct_[v]);
  }
  std::size_t size() const { return size_; }

  /// Whether the table finds small numbers by value (an array); only then
  /// do findNumber() and insertNumber() skip hashing.
  bool byValue() const { return byValue_; }
  /// Whether `id` is a small number: the decimal text of an integer from 0
  /// to 2^32 - 2 as the host writes it (no sign, no leading zero); `v` gets
  /// its value.
  static bool smallNumber(std::string_view id, std::uint32_t &v);
  /// find() and insert() of `id`, a small number of value `v`.
  kvr::node findNumber(std::string_view id, std::uint32_t v) const;
  kvr::node insertNumber(std::string_view id, std::uint32_t v, kvr::node n);

  /// Whether every id is an integer as the host writes one ("-12", not
  /// "+12", "012" or "-0"), and the widest of them fits 32 bits.
  bool integers() const { return integers_; }
  bool narrow() const { return narrow_; }

  /// Takes every id as text, whatever it looks like (a source that quoted
  /// its ids, say).
  void takeAsText() { integers_ = narrow_ = false; }
  /// The kind store() gives kvrb.id: int or long where every id is an
  /// integer (integers(), narrow()), else string.
  kvr::PropertyKind kind() const;

  /// Gives each node of the table its id in the root property kvrb.id of
  /// `root`, of kind `k` (kind() or a wider one: string takes every id).
  /// The property is made, or must be of kind `k`. Nodes of the root
  /// without an id keep the default ("" or 0); the caller records their
  /// presence.
  void store(kvr::Graph &root) const { store(root, kind()); }
  void store(kvr::Graph &root, kvr::PropertyKind k) const;

private:
  // 32 bytes a slot: an id of up to 19 bytes lies in it (SNAP's and 64-bit
  // numbers do), a longer one in long_, by its offset and length.
  static constexpr std::size_t INLINE = 19;
  static constexpr std::uint8_t LONG = 255;
  struct Slot {
    std::uint64_t hash; // 0: empty
    std::uint32_t node;
    std::uint8_t length; // LONG: text holds the offset and length in long_
    char text[INLINE];
  };
  static_assert(sizeof(Slot) == 32, "a slot is half a cache line");

  std::string_view key(const Slot &s) const;
  kvr::node findHashed(std::string_view id, std::uint64_t h) const;
  kvr::node insertHashed(std::string_view id, std::uint64_t h, kvr::node n);
  /// Whether direct_ holds `v`'s slot, or was made to.
  bool reach(std::uint32_t v);
  void grow();
  void note(std::string_view id);

  struct Free {
    void operator()(Slot *p) const { std::free(p); }
  };
  std::unique_ptr<Slot[], Free> slots_; // capacity_ of them, zeroed when empty
  std::size_t capacity_ = 0;             // a power of two, or none
  std::size_t hashed_ = 0;               // ids in slots_: at most half of capacity_
  std::size_t size_ = 0;                 // ids in slots_ and direct_
  std::string long_;                     // ids longer than INLINE, one after another
  // Small numbers below direct_.size() are in direct_ alone (slot v: its
  // node + 1, 0 for none), never in slots_; direct_ stays below the least
  // small number in slots_ (lowestHashed_). Empty unless byValue_.
  std::vector<std::uint32_t> direct_;
  std::uint64_t lowestHashed_ = UINT64_MAX;
  bool byValue_;
  bool integers_ = true, narrow_ = true; // of the ids so far
};

} // namespace kvrb

#endif // KVRB_NODEIDS_H
