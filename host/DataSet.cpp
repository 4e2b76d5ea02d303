//===- DataSet.cpp - typed key/value lists and their serialized form ------===//
//
// The value types a DataSet can hold are the attribute kinds of the type
// registry; one table made from them ties each C++ type (by its typeid name)
// to the tag written in front of its value and to the codec of that value. DataSet::write looks the tag up by type name,
// DataSet::read the codec by tag; both refuse anything the table lacks.
//
//===----------------------------------------------------------------------===//
#include "DataSet.h"

#include "ByteOrder.h"
#include "TypeRegistry.h"
#include "Types.h"

#include <cassert>
#include <sstream>
#include <stdexcept>

namespace kvr {

namespace {

// The "long" tag carries 8 bytes; a platform with a 4-byte long would need
// another tag.
static_assert(sizeof(long) == 8, "the \"long\" tag holds 8 bytes");

// ==== Value codecs =========================================================

// One binary form per storable type. `depth` is the nesting depth of the set
// that holds the value; only nested sets use it.
template <typename T> struct Codec;

/// Codecs that forward to a value type of Types.h.
template <typename VT, typename T> struct TypeCodec {
  static void write(std::ostream &os, const T &v) { VT::writeb(os, v); }
  static T read(ByteReader &in, unsigned int) { return VT::readb(in); }
};

template <> struct Codec<bool> : TypeCodec<BooleanType, bool> {};
template <> struct Codec<int> : TypeCodec<IntegerType, int> {};
template <> struct Codec<long> : TypeCodec<LongType, long> {};
template <> struct Codec<double> : TypeCodec<DoubleType, double> {};
template <> struct Codec<std::string> : TypeCodec<StringType, std::string> {};

template <> struct Codec<unsigned int> {
  static void write(std::ostream &os, unsigned int v) { writeLE32(os, v); }
  static unsigned int read(ByteReader &in, unsigned int) { return in.u32("uint"); }
};

template <> struct Codec<float> {
  static void write(std::ostream &os, float v) { writeLE32(os, floatBits(v)); }
  static float read(ByteReader &in, unsigned int) { return in.f32("float"); }
};

/// node and edge: the id, 4 bytes.
template <typename H> struct HandleCodec {
  static void write(std::ostream &os, H h) { writeLE32(os, h.id); }
  static H read(ByteReader &in, unsigned int) { return H(in.u32("element id")); }
};
template <> struct Codec<node> : HandleCodec<node> {};
template <> struct Codec<edge> : HandleCodec<edge> {};

/// vector<node> and vector<edge>: 4-byte count, then the ids.
template <typename H> struct HandleVectorCodec {
  static void write(std::ostream &os, const std::vector<H> &v) {
    std::vector<unsigned char> buf(4 + 4 * v.size());
    storeLE32(buf.data(), static_cast<std::uint32_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
      storeLE32(buf.data() + 4 + 4 * i, v[i].id);
    os.write(reinterpret_cast<const char *>(buf.data()), static_cast<std::streamsize>(buf.size()));
  }
  static std::vector<H> read(ByteReader &in, unsigned int) {
    std::uint32_t n = in.u32("element count");
    in.requireItems(n, 4, "element id");
    std::vector<H> v;
    v.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
      v.emplace_back(in.u32("element id"));
    return v;
  }
};
template <> struct Codec<std::vector<node>> : HandleVectorCodec<node> {};
template <> struct Codec<std::vector<edge>> : HandleVectorCodec<edge> {};

/// A nested set: the same form, one level deeper.
template <> struct Codec<DataSet> {
  static void write(std::ostream &os, const DataSet &ds) { DataSet::write(os, ds); }
  static DataSet read(ByteReader &in, unsigned int depth) { return DataSetNesting::read(in, depth + 1); }
};

// ==== The tag table ========================================================

struct TagEntry {
  const char *tag;
  std::string typeName; // typeid(T).name()
  void (*write)(std::ostream &os, const void *value);
  std::unique_ptr<DataType> (*read)(ByteReader &in, unsigned int depth);
};

template <typename T> TagEntry entry(const char *tag) {
  return TagEntry{tag, typeid(T).name(),
                  [](std::ostream &os, const void *v) { Codec<T>::write(os, *static_cast<const T *>(v)); },
                  [](ByteReader &in, unsigned int depth) -> std::unique_ptr<DataType> {
                    return std::make_unique<TypedData<T>>(Codec<T>::read(in, depth));
                  }};
}

const std::vector<TagEntry> &tagTable() {
  static const std::vector<TagEntry> table = [] {
    std::vector<TagEntry> t;
    for (std::size_t k = 0; k < ATTRIBUTE_KINDS; ++k) {
      const AttributeKind kind = static_cast<AttributeKind>(k);
      t.push_back(visitAttribute(kind, [kind](auto tag) {
        return entry<typename decltype(tag)::Value>(attributeKindInfo(kind).tag);
      }));
    }
    return t;
  }();
  return table;
}

const TagEntry *findByTypeName(const std::string &typeName) {
  for (const TagEntry &e : tagTable())
    if (e.typeName == typeName)
      return &e;
  return nullptr;
}

const TagEntry *findByTag(const std::string &tag) {
  for (const TagEntry &e : tagTable())
    if (tag == e.tag)
      return &e;
  return nullptr;
}

// Smallest serialized entry: an empty name (4 bytes), the tag "bool" (4 + 4)
// and its 1-byte value, 13 bytes. A count is checked against it before any
// entry is allocated.
constexpr std::size_t MIN_ENTRY_BYTES = 13;

} // namespace

DataSet DataSetNesting::read(ByteReader &in, unsigned int depth) {
  DataSet nested;
  DataSet::read(in, nested, depth);
  return nested;
}

// ==== DataSet ==============================================================

DataSet::DataSet(const DataSet &other) {
  entries_.reserve(other.entries_.size());
  for (const auto &e : other.entries_)
    entries_.emplace_back(e.first, e.second->clone());
  reindex();
}

DataSet &DataSet::operator=(const DataSet &other) {
  if (this != &other) {
    DataSet copy(other);
    *this = std::move(copy);
  }
  return *this;
}

DataSet::~DataSet() = default;

std::size_t DataSet::find(const std::string &key) const {
  if (index_ != nullptr) {
    auto it = index_->find(key);
    return it != index_->end() ? it->second : entries_.size();
  }
  std::size_t i = 0;
  while (i < entries_.size() && entries_[i].first != key)
    ++i;
  return i;
}

void DataSet::reindex() {
  index_.reset();
  if (entries_.size() <= INDEXED)
    return;
  index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>();
  index_->reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i)
    index_->emplace(entries_[i].first, i);
}

void DataSet::setData(const std::string &key, std::unique_ptr<DataType> data) {
  assert(data != nullptr && "a DataSet entry holds a value");
  assert(findByTypeName(data->getTypeName()) != nullptr && "type cannot be stored in a DataSet");
  const std::size_t at = find(key);
  if (at != entries_.size()) {
    entries_[at].second = std::move(data);
    return;
  }
  entries_.emplace_back(key, std::move(data));
  indexLast();
}

void DataSet::indexLast() {
  if (index_ != nullptr)
    index_->emplace(entries_.back().first, entries_.size() - 1);
  else if (entries_.size() > INDEXED)
    reindex();
}

const DataType *DataSet::getData(const std::string &key) const {
  const std::size_t at = find(key);
  return at != entries_.size() ? entries_[at].second.get() : nullptr;
}

void DataSet::remove(const std::string &key) {
  const std::size_t at = find(key);
  if (at == entries_.size())
    return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // The entries after it have moved up one.
  reindex();
}

Iterator<std::pair<std::string, DataType *>> *DataSet::getValues() const {
  std::vector<std::pair<std::string, DataType *>> items;
  items.reserve(entries_.size());
  for (const auto &e : entries_)
    items.emplace_back(e.first, e.second.get());
  return new VectorIterator<std::pair<std::string, DataType *>>(std::move(items));
}

bool DataSet::operator==(const DataSet &other) const {
  // Comparing the serialized forms compares names, order, types and values
  // at once, and treats a NaN as equal to its own copy.
  if (entries_.size() != other.entries_.size())
    return false;
  std::ostringstream a, b;
  write(a, *this);
  write(b, other);
  return a.str() == b.str();
}

// ==== Serialized form ======================================================

void DataSet::write(std::ostream &os, const DataSet &ds) {
  writeLE32(os, static_cast<std::uint32_t>(ds.entries_.size()));
  for (const auto &e : ds.entries_) {
    const TagEntry *t = findByTypeName(e.second->getTypeName());
    // setData keeps other types out; writing one would leave an entry that
    // no reader can skip, so stop rather than write a broken set.
    if (t == nullptr)
      throw std::logic_error("DataSet entry '" + e.first + "' has a type with no serialized form");
    StringType::writeb(os, e.first);
    StringType::writeb(os, t->tag);
    t->write(os, e.second->value);
  }
}

void DataSet::read(ByteReader &in, DataSet &ds) { read(in, ds, 0); }

void DataSet::read(ByteReader &in, DataSet &ds, unsigned int depth) {
  if (depth > MAX_READ_DEPTH)
    in.fail("DataSet nested deeper than " + std::to_string(MAX_READ_DEPTH) + " levels");
  std::uint32_t n = in.u32("DataSet entry count");
  in.requireItems(n, MIN_ENTRY_BYTES, "DataSet entry");
  // Filled aside so that `ds` is only replaced by a set read in full.
  DataSet result;
  result.entries_.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::string name = in.lengthPrefixed("DataSet entry name");
    if (result.find(name) != result.entries_.size())
      in.fail("DataSet has two entries named '" + name + "'");
    std::string tag = in.lengthPrefixed("DataSet value tag");
    const TagEntry *t = findByTag(tag);
    if (t == nullptr)
      in.fail("DataSet entry '" + name + "' has unknown value tag '" + tag + "'");
    result.entries_.emplace_back(std::move(name), t->read(in, depth));
    result.indexLast();
  }
  ds = std::move(result);
}

} // namespace kvr
