//===- IdTable.cpp - foreign node ids to nodes, through one hash table ----===//
#include "IdTable.h"

#include "Properties.h"
#include "kvrb/Identity.h"
#include "kvrb/LineReader.h"

#include <charconv>
#include <limits>

namespace kvrb {
namespace edgelist {

namespace {
constexpr unsigned INITIAL_BITS = 10;
}

// Starts with 1024 slots and a shift of 54, so the top 10 bits of a hash pick the slot. The
// leading 0 in starts_ lets word(i) read starts_[i + 1] for every node.
IdTable::IdTable() : slots_(std::size_t(1) << INITIAL_BITS, 0), shift_(64 - INITIAL_BITS) { starts_.push_back(0); }

std::uint64_t IdTable::hashOf(std::string_view s) {
  // FNV-1a, finished by a multiply so that the high bits (the probe's
  // start) depend on every byte.
  std::uint64_t h = 0xCBF29CE484222325u;
  for (char c : s)
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  return (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9u;
}

// Compares no words, so it is only for words known to be distinct, as when the slots are refilled.
void IdTable::place(std::uint32_t i, std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = home(hash);
  while (slots_[s] != 0)
    s = (s + 1) & mask;
  slots_[s] = i + 1;
}

void IdTable::grow() {
  slots_.assign(slots_.size() * 2, 0);
  // Twice the slots need one more bit of the hash, so every home changes and all nodes are placed
  // again.
  --shift_;
  for (std::uint32_t i = 0; i < count_; ++i)
    place(i, integers_ ? hashOf(ints_[i]) : hashOf(word(i)));
}

// One way only. Nodes keep their numbers: after 12 and 7, chars_ holds "127" and starts_ 0, 2, 3.
// The slots are refilled because a text hashes differently from its integer.
void IdTable::toText() {
  integers_ = false;
  char buf[24];
  for (std::int64_t v : ints_) {
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    chars_.insert(chars_.end(), buf, r.ptr);
    starts_.push_back(chars_.size());
  }
  ints_ = std::vector<std::int64_t>();
  std::fill(slots_.begin(), slots_.end(), 0);
  for (std::uint32_t i = 0; i < count_; ++i)
    place(i, hashOf(word(i)));
}

std::uint32_t IdTable::index(std::string_view w, bool &made) {
  // Stays right across toText(), which keeps the number of slots.
  const std::size_t mask = slots_.size() - 1;
  std::int64_t v = 0;
  if (integers_ && !canonicalInteger(w, v))
    toText();
  made = false;
  if (integers_) {
    // The probe ends at the word or at an empty slot, and an empty slot exists because the table
    // is at most half full.
    for (std::size_t s = home(hashOf(v));; s = (s + 1) & mask) {
      const std::uint32_t at = slots_[s];
      if (at == 0) {
        slots_[s] = count_ + 1;
        ints_.push_back(v);
        break;
      }
      if (ints_[at - 1] == v)
        return at - 1;
    }
  } else {
    for (std::size_t s = home(hashOf(w));; s = (s + 1) & mask) {
      const std::uint32_t at = slots_[s];
      if (at == 0) {
        slots_[s] = count_ + 1;
        chars_.insert(chars_.end(), w.begin(), w.end());
        starts_.push_back(chars_.size());
        break;
      }
      if (word(at - 1) == w)
        return at - 1;
    }
  }
  made = true;
  const std::uint32_t i = count_++;
  // The 513th word is the first to double the 1024 slots. This comes after the word is stored, as
  // grow() places all count_ nodes.
  if (std::size_t(count_) * 2 > slots_.size()) // at most half full
    grow();
  return i;
}

std::string IdTable::text(std::uint32_t i) const {
  return integers_ ? std::to_string(ints_[i]) : std::string(word(i));
}

// Expects the nodes to have consecutive ids from `first`, in the order index() numbered them.
void IdTable::record(kvr::Graph &root, kvr::node first) const {
  auto each = [&](auto *p, auto value) {
    for (std::uint32_t i = 0; i < count_; ++i)
      p->setNodeValue(kvr::node(first.id + i), value(i));
  };
  if (!integers_) {
    each(root.getLocalProperty<kvr::StringProperty>(identity::ID), [this](std::uint32_t i) { return std::string(word(i)); });
    return;
  }
  // One id outside int's range, such as 2147483648, makes the whole property long.
  bool narrow = true;
  for (std::int64_t v : ints_)
    narrow = narrow && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  if (narrow)
    each(root.getLocalProperty<kvr::IntegerProperty>(identity::ID), [this](std::uint32_t i) { return static_cast<int>(ints_[i]); });
  else
    each(root.getLocalProperty<kvr::LongProperty>(identity::ID), [this](std::uint32_t i) { return ints_[i]; });
}

} // namespace edgelist
} // namespace kvrb
