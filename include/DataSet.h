//===- DataSet.h - typed key/value lists: graph attributes ------*- C++ -*-===//
//
// A DataSet is an ordered list of (name, typed value) entries: names are
// unique, entries keep the order in which they were first set, and setting an
// existing name replaces its value in place. A DataType holds one value and
// reports the run-time type name of its value type (typeid(T).name()).
//
// Only the types listed in DataSet.cpp can be stored (set<T> refuses the
// others at compile time), so DataSet::write can always serialize a set.
//
// Serialized form (DataSet::write): 4-byte entry count; per entry the name and
// a type tag, both in StringType's binary form, then the value in the binary
// form of its tag. docs/format.md lists the tags.
//
//===----------------------------------------------------------------------===//
#ifndef KVR_DATASET_H
#define KVR_DATASET_H

#include "ByteReader.h"
#include "Handles.h"
#include "Iterator.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvr {

class DataType {
public:
  /// Points to the held value, owned by this DataType.
  void *value;

  explicit DataType(void *v) : value(v) {}
  virtual ~DataType() = default;
  DataType(const DataType &) = delete;
  DataType &operator=(const DataType &) = delete;

  /// typeid(T).name() of the held value's type.
  virtual std::string getTypeName() const = 0;
  virtual std::unique_ptr<DataType> clone() const = 0;
};

template <typename T> class TypedData final : public DataType {
public:
  explicit TypedData(const T &v) : DataType(new T(v)) {}
  ~TypedData() override { delete static_cast<T *>(value); }
  std::string getTypeName() const override { return typeid(T).name(); }
  std::unique_ptr<DataType> clone() const override {
    return std::make_unique<TypedData<T>>(*static_cast<const T *>(value));
  }
};

class DataSet;

/// The value types a DataSet can hold and serialize.
template <typename T> struct IsDataSetType : std::false_type {};
template <> struct IsDataSetType<bool> : std::true_type {};
template <> struct IsDataSetType<int> : std::true_type {};
template <> struct IsDataSetType<unsigned int> : std::true_type {};
template <> struct IsDataSetType<long> : std::true_type {};
template <> struct IsDataSetType<double> : std::true_type {};
template <> struct IsDataSetType<float> : std::true_type {};
template <> struct IsDataSetType<std::string> : std::true_type {};
template <> struct IsDataSetType<node> : std::true_type {};
template <> struct IsDataSetType<edge> : std::true_type {};
template <> struct IsDataSetType<std::vector<node>> : std::true_type {};
template <> struct IsDataSetType<std::vector<edge>> : std::true_type {};
template <> struct IsDataSetType<DataSet> : std::true_type {};

/// Reads a set nested in another one, keeping count of the depth.
struct DataSetNesting {
  static DataSet read(ByteReader &in, unsigned int depth);
};

class DataSet {
public:
  /// Nesting limit of DataSet::read, so a hostile file cannot exhaust the
  /// stack.
  static constexpr unsigned int MAX_READ_DEPTH = 64;

  DataSet() = default;
  DataSet(const DataSet &other);
  DataSet &operator=(const DataSet &other);
  DataSet(DataSet &&) noexcept = default;
  DataSet &operator=(DataSet &&) noexcept = default;
  ~DataSet();

  template <typename T> void set(const std::string &key, const T &value) {
    static_assert(IsDataSetType<T>::value, "this type cannot be stored in a DataSet");
    setData(key, std::make_unique<TypedData<T>>(value));
  }

  /// Copies the value of `key` into `value` when it exists with type T.
  template <typename T> bool get(const std::string &key, T &value) const {
    const DataType *d = getData(key);
    if (d == nullptr || d->getTypeName() != typeid(T).name())
      return false;
    value = *static_cast<const T *>(d->value);
    return true;
  }

  /// Stores `data` under `key`, replacing an existing entry in place.
  /// Precondition: its type is one of IsDataSetType's.
  void setData(const std::string &key, std::unique_ptr<DataType> data);
  /// The entry of `key`, owned by the set; null if absent.
  const DataType *getData(const std::string &key) const;

  bool exists(const std::string &key) const { return getData(key) != nullptr; }
  void remove(const std::string &key);
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  /// A new iterator over (name, value) of the set's own entries, in order.
  /// The DataType pointers are owned by the set.
  Iterator<std::pair<std::string, DataType *>> *getValues() const;

  /// Writes `ds` in its serialized form at the stream's position.
  static void write(std::ostream &os, const DataSet &ds);
  /// Reads one serialized set and makes it the content of `ds`. Throws
  /// FormatError on malformed input, an unknown tag, a duplicate name or
  /// nesting past MAX_READ_DEPTH; `ds` is then left as it was.
  static void read(ByteReader &in, DataSet &ds);

  /// Same entries, in the same order, with equal values.
  bool operator==(const DataSet &other) const;
  bool operator!=(const DataSet &other) const { return !(*this == other); }

private:
  friend struct DataSetNesting;
  static void read(ByteReader &in, DataSet &ds, unsigned int depth);

  /// Sets of more entries than this find names through index_.
  static constexpr std::size_t INDEXED = 32;
  /// The position of `key` in entries_, or entries_.size() when absent.
  std::size_t find(const std::string &key) const;
  /// Makes index_ anew from entries_ where the set is large enough.
  void reindex();
  /// Takes the entry just appended into index_, or makes index_ once the
  /// set has grown large enough.
  void indexLast();

  // Names are unique; order is first insertion.
  std::vector<std::pair<std::string, std::unique_ptr<DataType>>> entries_;
  // The position of each name in entries_, once there are more than INDEXED
  // entries, so that a set of many names (a reader's record of 100,000 keys)
  // is not searched end to end at every set and lookup; null below that.
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index_;
};

} // namespace kvr

#endif // KVR_DATASET_H
