//===- NodeIds.cpp - foreign node ids to host nodes -----------------------===//
#include "kvrb/NodeIds.h"

#include "kvrb/Identity.h"

#include "FastPaths.h"
#include "Properties.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>
#include <vector>

namespace kvrb {
namespace {

// Each step can be undone, so distinct inputs stay distinct while their high bits reach the low
// ones, which pick the slot.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

/// Integer text as the host writes it: the one form that reads back as it was.
bool canonicalInteger(std::string_view s, bool &narrow) {
  // "12" and "-3" pass. "+5" and "12a" fail in from_chars or by its end pointer, "007" and "-0" by
  // the digits test below. Empty text fails here, before s[0] is read.
  std::int64_t v = 0;
  const char *end = s.data() + s.size();
  std::from_chars_result r = std::from_chars(s.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end)
    return false;
  const std::string_view digits = s[0] == '-' ? s.substr(1) : s;
  if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || s[0] == '-')))
    return false;
  narrow = v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
  return true;
}

// A view with null data marks a node without an id, which keeps the property's default; an empty
// id has data and is stored.
template <typename P, typename Value>
void storeIds(kvr::Graph &root, const std::vector<std::string_view> &byNode, Value value) {
  P *p = root.getLocalProperty<P>(identity::ID);
  p->reserveNodeValues(static_cast<std::uint32_t>(byNode.size()));
  for (std::size_t n = 0; n < byNode.size(); ++n)
    if (byNode[n].data() != nullptr)
      p->setNodeValue(kvr::node(static_cast<unsigned int>(n)), value(byNode[n]));
}

/// Every table may give small numbers an array of this many slots (4 MB),
/// whatever its size: ids that come in no order reach far early.
constexpr std::uint64_t DIRECT_FLOOR = std::uint64_t(1) << 20;

} // namespace

NodeIds::NodeIds() : byValue_(kvr::fastPaths()) {}

// Accepts just the text that printing `v` gives, so "7" passes and "07" does not; otherwise two
// different ids would share a slot of `direct_`. Ten digits cannot overflow the 64-bit sum.
bool NodeIds::smallNumber(std::string_view id, std::uint32_t &v) {
  if (id.empty() || id.size() > 10 || id[0] < '0' || id[0] > '9' || (id[0] == '0' && id.size() > 1))
    return false;
  std::uint64_t x = 0;
  for (char c : id) {
    if (c < '0' || c > '9')
      return false;
    x = x * 10 + static_cast<unsigned>(c - '0');
  }
  if (x >= kvr::INVALID_ID)
    return false;
  v = static_cast<std::uint32_t>(x);
  return true;
}

// Takes eight bytes at a time and pads the tail with zeros; seeding with the length keeps "a"
// apart from "a" followed by a zero byte.
std::uint64_t NodeIds::hash(std::string_view id) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ id.size();
  std::size_t i = 0;
  for (; i + 8 <= id.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, id.data() + i, 8);
    h = (h ^ w) * 0x100000001b3ULL;
    h ^= h >> 29;
  }
  std::uint64_t w = 0;
  if (i < id.size()) // an empty view may have no data to copy from
    std::memcpy(&w, id.data() + i, id.size() - i);
  h = mix(h ^ w);
  // Zero marks a free slot in the table, so no id may hash to it.
  return h == 0 ? 1 : h;
}

// The view points into the slot or `long_`; an insertion may move either.
std::string_view NodeIds::key(const Slot &s) const {
  if (s.length != LONG)
    return std::string_view(s.text, s.length);
  std::uint64_t at = 0;
  std::uint32_t n = 0;
  std::memcpy(&at, s.text, sizeof at);
  std::memcpy(&n, s.text + sizeof at, sizeof n);
  return std::string_view(long_.data() + at, n);
}

kvr::node NodeIds::find(std::string_view id, std::uint64_t h) const {
  assert(h == hash(id) && "h is the hash of id");
  std::uint32_t v = 0;
  // The same test as in insert(), so an id is sought where it was put.
  if (byValue_ && smallNumber(id, v))
    return findNumber(id, v);
  return findHashed(id, h);
}

kvr::node NodeIds::findNumber(std::string_view id, std::uint32_t v) const {
  assert(id == std::to_string(v) && "id is the text of v");
  // Within the array a zero is a final no: reach() does not grow it past the lowest number that
  // went to the hash table.
  if (v < direct_.size())
    return direct_[v] == 0 ? kvr::node() : kvr::node(direct_[v] - 1);
  return findHashed(id, hash(id));
}

// Gives the node already stored under `id`, or `n` if the id is new. A caller can tell a duplicate
// by a result other than `n`, and the first node keeps the id.
kvr::node NodeIds::insert(std::string_view id, std::uint64_t h, kvr::node n) {
  assert(h == hash(id) && "h is the hash of id");
  std::uint32_t v = 0;
  if (byValue_ && smallNumber(id, v))
    return insertNumber(id, v, n);
  return insertHashed(id, h, n);
}

kvr::node NodeIds::insertNumber(std::string_view id, std::uint32_t v, kvr::node n) {
  assert(id == std::to_string(v) && "id is the text of v");
  assert(n.isValid() && "ids name real nodes");
  if (v < direct_.size() || reach(v)) {
    std::uint32_t &slot = direct_[v];
    if (slot != 0)
      return kvr::node(slot - 1);
    // Stored plus one, since zero means a free slot.
    slot = n.id + 1;
    ++size_;
    // Numbers in the array bypass note(), so their width is checked here; they are integers by
    // their form.
    if (v > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
      narrow_ = false;
    return n;
  }
  // A changed size tells a new id from a repeated one. A new one lowers the limit up to which
  // `direct_` may grow, or a later lookup would miss it in the array.
  const std::size_t before = size_;
  const kvr::node got = insertHashed(id, hash(id), n);
  if (size_ != before)
    lowestHashed_ = std::min<std::uint64_t>(lowestHashed_, v);
  return got;
}

// Grows the array to hold `v` if the bound allows. From empty, 5 gives 6 slots, and 6 then gives
// 12, as doubling keeps repeated growth cheap. With few ids the bound is DIRECT_FLOOR, unless a
// smaller number is already hashed.
bool NodeIds::reach(std::uint32_t v) {
  // A slot of direct_ costs 4 bytes, an id in slots_ about BYTES_PER_ID:
  // the array takes up to that many slots an id.
  const std::uint64_t bound = std::min<std::uint64_t>(
      lowestHashed_, std::max<std::uint64_t>(DIRECT_FLOOR, (size_ + 1) * (BYTES_PER_ID / sizeof(std::uint32_t))));
  if (!byValue_ || v >= bound)
    return false;
  direct_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bound, std::max<std::uint64_t>(v + 1, 2 * direct_.size()))));
  return true;
}

kvr::node NodeIds::findHashed(std::string_view id, std::uint64_t h) const {
  if (capacity_ == 0)
    return kvr::node();
  // The capacity is a power of two, so the mask wraps the index. The table is at most half full,
  // so the probe meets a free slot and ends.
  for (std::size_t i = h & (capacity_ - 1);; i = (i + 1) & (capacity_ - 1)) {
    const Slot &s = slots_[i];
    if (s.hash == 0)
      return kvr::node();
    if (s.hash == h && key(s) == id)
      return kvr::node(s.node);
  }
}

kvr::node NodeIds::insertHashed(std::string_view id, std::uint64_t h, kvr::node n) {
  assert(n.isValid() && "ids name real nodes");
  // Grows before the probe, as growing moves the slots. A table of 1024 takes 512 ids and doubles
  // for the 513th.
  if ((hashed_ + 1) * 2 > capacity_)
    grow();
  std::size_t i = h & (capacity_ - 1);
  for (; slots_[i].hash != 0; i = (i + 1) & (capacity_ - 1))
    if (slots_[i].hash == h && key(slots_[i]) == id)
      return kvr::node(slots_[i].node);
  Slot &s = slots_[i];
  s.hash = h;
  s.node = n.id;
  if (id.size() <= INLINE) {
    s.length = static_cast<std::uint8_t>(id.size());
    std::memcpy(s.text, id.data(), id.size());
  } else {
    s.length = LONG;
    const std::uint64_t at = long_.size();
    const std::uint32_t length = static_cast<std::uint32_t>(id.size());
    std::memcpy(s.text, &at, sizeof at);
    std::memcpy(s.text + sizeof at, &length, sizeof length);
    long_.append(id);
  }
  ++hashed_;
  ++size_;
  note(id);
  return n;
}

// Both flags go one way: a single id that is not a canonical integer settles the kind as text, and
// a single wide one rules out Int.
void NodeIds::note(std::string_view id) {
  if (!integers_)
    return;
  bool narrow = true;
  if (!canonicalInteger(id, narrow))
    integers_ = narrow_ = false;
  else
    narrow_ = narrow_ && narrow;
}

void NodeIds::grow() {
  const std::size_t capacity = capacity_ == 0 ? 1024 : capacity_ * 2;
  const std::size_t bytes = capacity * sizeof(Slot);
  // Lookups land at random: a large table on huge pages misses the TLB far
  // less often.
  constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
  const bool huge = bytes >= HUGE_PAGE;
  // Memory from either call is released by the same free().
  void *p = huge ? std::aligned_alloc(HUGE_PAGE, bytes) : std::malloc(bytes);
  if (p == nullptr)
    throw std::bad_alloc();
  // Comes before the memset, whose first touch makes the kernel choose the pages.
  if (huge)
    madvise(p, bytes, MADV_HUGEPAGE); // a hint: without it the table is only slower
  // Zeroed hashes make all slots free.
  std::memset(p, 0, bytes);
  std::unique_ptr<Slot[], Free> slots(static_cast<Slot *>(p));
  for (std::size_t o = 0; o < capacity_; ++o) {
    const Slot &s = slots_[o];
    if (s.hash == 0)
      continue;
    // The stored hash serves again, and keys need no comparison as they are distinct. Copied slots
    // keep their offsets into `long_`, which does not change here.
    std::size_t i = s.hash & (capacity - 1);
    while (slots[i].hash != 0)
      i = (i + 1) & (capacity - 1);
    slots[i] = s;
  }
  // Replaced last, so a failed allocation leaves the old table whole.
  slots_ = std::move(slots);
  capacity_ = capacity;
}

// Without ids the answer is String, though the flags still say integers.
kvr::PropertyKind NodeIds::kind() const {
  if (!integers_ || size_ == 0)
    return kvr::PropertyKind::String;
  return narrow_ ? kvr::PropertyKind::Int : kvr::PropertyKind::Long;
}

void NodeIds::store(kvr::Graph &root, kvr::PropertyKind k) const {
  assert(root.isRoot() && "ids are the root's");
  assert((k == kind() || k == kvr::PropertyKind::String || (k == kvr::PropertyKind::Long && integers_)) &&
         "a kind that takes every id");
  // Indexed by node id; the views borrow from `slots_`, `long_` and `numbers`, which stay
  // unchanged until the values are stored.
  std::vector<std::string_view> byNode;
  for (std::size_t i = 0; i < capacity_; ++i) {
    const Slot &s = slots_[i];
    if (s.hash == 0)
      continue;
    if (s.node >= byNode.size())
      byNode.resize(s.node + 1);
    byNode[s.node] = key(s);
  }
  // The small numbers' texts, one after another in `numbers`.
  std::string numbers;
  std::vector<std::size_t> ends;
  // Views are taken in a second pass, because appending may reallocate `numbers`. Values 3 and 12
  // give "312" with ends 1 and 3, hence the views "3" and "12".
  for (std::size_t v = 0; v < direct_.size(); ++v)
    if (direct_[v] != 0) {
      char text[16];
      const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
      numbers.append(text, r.ptr);
      ends.push_back(numbers.size());
    }
  for (std::size_t v = 0, k = 0, at = 0; v < direct_.size(); ++v)
    if (direct_[v] != 0) {
      const std::uint32_t n = direct_[v] - 1;
      if (n >= byNode.size())
        byNode.resize(n + 1);
      byNode[n] = std::string_view(numbers.data() + at, ends[k] - at);
      at = ends[k++];
    }
  // The parse result needs no check: an integer kind is chosen when each id has passed as a
  // canonical integer.
  auto number = [](std::string_view s) {
    std::int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  };
  if (k == kvr::PropertyKind::Int)
    storeIds<kvr::IntegerProperty>(root, byNode, [&](std::string_view s) { return static_cast<int>(number(s)); });
  else if (k == kvr::PropertyKind::Long)
    storeIds<kvr::LongProperty>(root, byNode, number);
  else
    storeIds<kvr::StringProperty>(root, byNode, [](std::string_view s) { return std::string(s); });
}

} // namespace kvrb
