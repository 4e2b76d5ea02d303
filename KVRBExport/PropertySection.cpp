//===- PropertySection.cpp - the property section of a .kvrb file ---------===//
//
// The properties defined on the root and then on each subgraph (in the
// hierarchy section's order), after their count. Each record is:
//
//   name (4-byte length, bytes), graph id, type name (4-byte length, bytes),
//   node default, edge default,
//   node value count, node value records, edge value count, edge value records
//
// and a value record is the element's file index followed by its value. The
// value records are staged in batches of up to 1000 and each batch goes out
// with one write. Values of a fixed size are staged in one block that holds
// exactly 1000 records. A record of another size, or a number of records
// other than the count, stops the export rather than leave a file that a
// reader would take apart wrongly.
//
// The host's own properties whose value type has a storeb (int, double)
// have their values put straight into the block, the same bytes their
// value writers give, and its strings are staged without a stream; the
// class is found once per property through the type registry. Every other
// property goes through the host's value writers and a stream over the
// block.
//
// The two view path properties carry file paths: their defaults and values
// get the bitmap directory replaced by a fixed marker, so the file does not
// carry this installation's directory.
//
//===----------------------------------------------------------------------===//
#include "KVRBExportImport.h"
#include "StagingBuffer.h"

#include "ByteOrder.h"
#include "Elements.h"
#include "Properties.h"
#include "TypeRegistry.h"
#include "Types.h"
#include "kvrb/ViewPaths.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace kvr {

namespace {

constexpr unsigned int BATCH_RECORDS = 1000;
constexpr std::size_t INDEX_SIZE = 4;
void writeCounted(std::ostream &os, const std::string &s) {
  writeCount(os, s.size()); // fails the stream for a name too long to count
  os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

/// What the records staged one by one share: the block they are staged in,
/// each with the element's host id in its index field, and where each
/// begins.
class StagedRecords {
public:
  /// Puts the file indexes of the batch staged, indexOf(k) for record k,
  /// into their records and writes them; the next batch starts afresh.
  template <typename IndexOf> void flush(std::ostream &os, IndexOf indexOf, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
      buf_.overwriteLE32(starts_[k], indexOf(k));
    buf_.flushTo(os);
  }

protected:
  /// `fixedCapacity` as StagingBuffer takes it.
  explicit StagedRecords(std::size_t fixedCapacity) : buf_(fixedCapacity) {}

  StagingBuffer buf_;
  std::size_t starts_[BATCH_RECORDS]; // where each record of the batch begins
};

/// Stages records through a std::ostream, for the host's value writers: the
/// host id goes into the index field, then `writeValue(stream, e)` writes
/// the value. `valueSize` 0 means values of any size; otherwise every value
/// must be exactly that long.
template <typename T, typename WriteValue> class StreamRecords : public StagedRecords {
public:
  StreamRecords(unsigned int valueSize, WriteValue writeValue)
      // A fixed block takes exactly one batch: for an int property,
      // 1000 x (4 + 4) = 8000 bytes.
      : StagedRecords(valueSize == 0 ? 0 : BATCH_RECORDS * (valueSize + INDEX_SIZE)), valueSize_(valueSize),
        staging_(&buf_), writeValue_(writeValue) {
    // An allocation failure in the buffer reaches the caller instead of
    // being turned into a failed stream.
    staging_.exceptions(std::ios::badbit);
  }

  /// Stages the `n` records of `batch`, each with the element's host id in
  /// its index field; false when one came out wrong. Whether the ids are a
  /// run (`isRun`, as every stage() is told) makes no difference here.
  bool stage(const T *batch, std::size_t n, bool /*isRun*/) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t start = buf_.size();
      starts_[k] = start;
      buf_.putLE32(batch[k].id);
      writeValue_(staging_, batch[k]);
      if (staging_.fail())
        return false;
      if (valueSize_ != 0 && (buf_.overrun() || buf_.size() - start != valueSize_ + INDEX_SIZE))
        return false;
    }
    return true;
  }

private:
  const unsigned int valueSize_;
  std::ostream staging_;
  WriteValue writeValue_;
};

/// Stages the records of one of the host's string properties, the values
/// read by reference and staged as StringType::writeb writes them (a
/// 4-byte length, the bytes), with no virtual call and no stream per value.
template <typename H> class StringRecords : public StagedRecords {
public:
  explicit StringRecords(const StringProperty &p) : StagedRecords(0), p_(p) {}

  /// False for a string too long to count, which the value writer would
  /// refuse too.
  bool stage(const H *batch, std::size_t n, bool isRun) {
    Run run;
    if (isRun && getRun(batch[0], n, run))
      return stageFrom(batch, n, [&run](std::size_t k) -> const std::string & { return run[k]; });
    return stageFrom(batch, n, [this, batch](std::size_t k) -> const std::string & { return valueOf(batch[k]); });
  }

private:
  typedef ValueStore<std::string>::Run Run;
  /// Stages the records of the batch, value(k) the k-th value.
  template <typename Value> bool stageFrom(const H *batch, std::size_t n, Value value) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::string &v = value(k);
      if (v.size() > MAX_COUNT)
        return false;
      starts_[k] = buf_.size();
      buf_.putLE32(batch[k].id);
      buf_.putLE32(static_cast<std::uint32_t>(v.size()));
      buf_.putBytes(v.data(), v.size());
    }
    return true;
  }

  const std::string &valueOf(H h) const { return Elements<H>::value(p_, h); }
  bool getRun(H first, std::size_t n, Run &run) const { return Elements<H>::valueRun(p_, first, n, run); }
  const StringProperty &p_;
};

/// Stages the records of one of the host's own property classes P (H the
/// handle, VT the value type): the values of a batch are read with one
/// typed call, or in place when the batch is a run of ids, and put into
/// one block of exactly one batch of records with the type's storeb, with
/// no virtual call and no stream per value.
template <typename H, typename P, typename VT> class BlockRecords {
public:
  typedef typename VT::RealType Value;
  typedef typename ValueStore<Value>::Run Run;
  explicit BlockRecords(const P &p) : p_(p) {}

  bool stage(const H *batch, std::size_t n, bool isRun) {
    inPlace_ = isRun && getRun(p_, batch[0], n, run_);
    if (!inPlace_)
      getValues(p_, batch, n, values_);
    return true;
  }
  template <typename IndexOf> void flush(std::ostream &os, IndexOf indexOf, std::size_t n) {
    if (inPlace_)
      fill(indexOf, run_, n);
    else
      fill(indexOf, values_, n);
    if (n != 0)
      os.write(reinterpret_cast<const char *>(block_), static_cast<std::streamsize>(n * RECORD_SIZE));
  }

private:
  template <typename IndexOf, typename Values> void fill(IndexOf indexOf, const Values &values, std::size_t n) {
    // The values are read from a native array or the host's slots, so the
    // byte stores into the block do not make the compiler read the
    // property again for every record.
    for (std::size_t k = 0; k < n; ++k) {
      unsigned char *record = block_ + k * RECORD_SIZE;
      storeLE32(record, indexOf(k));
      VT::storeb(record + INDEX_SIZE, values[k]);
    }
  }
  // The batches come from the non-default iteration, so every element
  // holds a value of its own.
  static void getValues(const P &p, const H *b, std::size_t n, Value *out) {
    Elements<H>::nonDefaultValues(p, b, n, out);
  }
  static bool getRun(const P &p, H first, std::size_t n, Run &run) { return Elements<H>::valueRun(p, first, n, run); }

  static constexpr std::size_t RECORD_SIZE = INDEX_SIZE + sizeof(Value);
  static_assert(sizeof(Value) == 4 || sizeof(Value) == 8, "the form of an int or a double");
  const P &p_;
  bool inPlace_ = false; // the batch staged reads its values from run_
  Run run_;
  Value values_[BATCH_RECORDS];
  // 1000 x (4 + 8) = 12000 bytes for a double property: on the stack, reused
  // for every batch of the part.
  unsigned char block_[BATCH_RECORDS * RECORD_SIZE];
};

/// Writes `count`, then one record per element of `elements`, staged by
/// `records` (StreamRecords or BlockRecords) a batch at a time: its file
/// index, from `numbering` (Numbering<node> or Numbering<edge>), and its
/// value. False when a record came out wrong, when the elements are not
/// `count` many, or when the output has failed.
template <typename T, typename Records, typename Numbering>
bool writeValueRecords(std::ostream &os, unsigned int count, Iterator<T> &elements, Records &records,
                       const Numbering &numbering) {
  writeLE32(os, count);
  // The elements come a batch at a time, as many as a batch of records
  // holds. A record is staged with the element's host id in its index
  // field; the ids of the batch are turned into file indexes together just
  // before it goes out, which costs far less than one lookup per record.
  T batch[BATCH_RECORDS];
  unsigned int ids[BATCH_RECORDS];
  unsigned int staged = 0; // records of the whole part
  while (const std::size_t n = elements.nextBatch(batch, BATCH_RECORDS)) {
    // The count already stands in the file: a record beyond it, or too few
    // records, would make a reader take the rest of the file apart wrongly.
    if (n > count - staged)
      return false;
    // A run of ids lets the values be read in place and the indexes go
    // without a lookup.
    const bool run = numbering.fast() && isRun(batch, n);
    if (!records.stage(batch, n, run))
      return false;
    staged += static_cast<unsigned int>(n);
    // A batch that is not full is the last: too few records keep it out of
    // the file, as they would any record after the count.
    if (n < BATCH_RECORDS && staged != count)
      return false;
    // A run of ids that are their own indexes (a root that was only added
    // to) needs no lookup.
    if (run && numbering.keeps(batch[0].id, n)) {
      const unsigned int first = batch[0].id;
      records.flush(os, [first](std::size_t k) { return first + static_cast<unsigned int>(k); }, n);
    } else {
      for (std::size_t k = 0; k < n; ++k)
        ids[k] = batch[k].id;
      numbering.indexOf(ids, n);
      records.flush(os, [&ids](std::size_t k) { return ids[k]; }, n);
    }
    if (os.fail())
      return false;
  }
  return staged == count && !os.fail();
}

/// The same with values that `writeValue(stream, e)` writes.
template <typename T, typename Numbering, typename WriteValue>
bool writeStreamRecords(std::ostream &os, unsigned int count, Iterator<T> &elements,
                        unsigned int valueSize, const Numbering &numbering, WriteValue writeValue) {
  StreamRecords<T, WriteValue> records(valueSize, writeValue);
  return writeValueRecords(os, count, elements, records, numbering);
}

/// The same with the values of `p`, one of the host's own classes P of
/// values VT.
template <typename VT, typename P, typename H, typename Numbering>
bool writeBlockRecords(std::ostream &os, unsigned int count, Iterator<H> &elements, const Numbering &numbering,
                       const P &p) {
  BlockRecords<H, P, VT> records(p);
  return writeValueRecords(os, count, elements, records, numbering);
}

/// Whether the values of Form (a value type of Types.h) have a storeb that
/// puts exactly what their writeb writes.
template <typename Form, typename = void> struct Stored : std::false_type {};
template <typename Form>
struct Stored<Form, std::void_t<decltype(Form::storeb(nullptr, std::declval<typename Form::RealType>()))>>
    : std::true_type {};

/// Writes the value part of `p`'s nodes (H node) or edges (H edge) when `p`
/// is of the host's own class of kind `*kind` and its values can be put
/// straight into the block: those with a storeb, and strings; answers the
/// part's result in `ok`. False, and nothing written, for any other
/// property (and a null `kind`), which goes through the host's value
/// writers.
template <typename H, typename Numbering>
bool writeKnownValues(std::ostream &os, const PropertyInterface &p, const PropertyKind *kind, unsigned int count,
                      Iterator<H> &it, const Numbering &numbering, bool &ok) {
  if (kind == nullptr)
    return false;
  return visitProperty(p, *kind, [&](auto tag, const auto &typed) {
    typedef decltype(tag) Tag;
    typedef std::conditional_t<std::is_same<H, node>::value, typename Tag::NodeForm, typename Tag::EdgeForm> Form;
    if constexpr (Tag::kind == PropertyKind::String) {
      StringRecords<H> records(typed);
      ok = writeValueRecords(os, count, it, records, numbering);
      return true;
    } else if constexpr (Stored<Form>::value) {
      ok = writeBlockRecords<Form>(os, count, it, numbering, typed);
      return true;
    } else {
      return false;
    }
  });
}

/// `p`, of kind `*kind` (null for a class not the host's), as a graph
/// property, whose edge values are sets of edges; null for any other.
const GraphProperty *asGraphProperty(const PropertyInterface &p, const PropertyKind *kind) {
  if (p.edgeValueSize() != 0 || kind == nullptr || *kind != PropertyKind::Graph)
    return nullptr;
  return static_cast<const GraphProperty *>(&p);
}

/// `edges` named by file index: the set the file carries for a graph
/// property's edge value or edge default.
std::set<edge> renumbered(const KVRBExport &ex, const std::set<edge> &edges) {
  std::set<edge> rEdges;
  for (edge member : edges)
    rEdges.insert(ex.getEdge(member));
  return rEdges;
}

/// Writes the value part of `p`'s nodes (H node) or edges (H edge), named
/// through `numbering` (Numbering<node> or Numbering<edge>). `viewPaths` is
/// null but for a view path property, whose texts it rewrites, and `kind`
/// null but for a property of the host's own classes; a graph
/// property's edge values are sets of edges, renumbered.
template <typename H, typename Numbering>
bool writeValues(std::ostream &os, const KVRBExport &ex, const PropertyInterface &p, const PropertyKind *kind,
                 const kvrb::ViewPaths *viewPaths, const Numbering &numbering) {
  const unsigned int count = Elements<H>::nonDefaultCount(p, nullptr);
  std::unique_ptr<Iterator<H>> it(Elements<H>::nonDefault(p, nullptr));
  if constexpr (std::is_same<H, edge>::value) {
    if (const GraphProperty *gp = asGraphProperty(p, kind))
      return writeStreamRecords(os, count, *it, 0, numbering, [gp, &ex](std::ostream &s, edge e) {
        EdgeSetType::writeb(s, renumbered(ex, gp->getEdgeValue(e)));
      });
  }
  if (viewPaths != nullptr)
    return writeStreamRecords(os, count, *it, 0, numbering, [&p, viewPaths](std::ostream &s, H h) {
      std::string v = Elements<H>::stringValue(p, h);
      viewPaths->toFile(v);
      StringType::write(s, v);
    });
  bool ok = false;
  if (writeKnownValues(os, p, kind, count, *it, numbering, ok))
    return ok;
  return writeStreamRecords(os, count, *it, Elements<H>::valueSize(p), numbering,
                            [&p](std::ostream &s, H h) { Elements<H>::writeValue(p, s, h); });
}

bool writePropertyRecord(std::ostream &os, const KVRBExport &ex, const PropertyInterface &p,
                         const kvrb::ViewPaths &viewPaths) {
  const std::string &name = p.getName();
  writeCounted(os, name);
  writeLE32(os, p.getGraph()->getId());
  // Null but for a view path property.
  const kvrb::ViewPaths *pathsOfP = kvrb::isViewPathProperty(name) ? &viewPaths : nullptr;
  const std::string typeName = p.getPropertyTypeName();
  writeCounted(os, typeName);
  // The host's own class, found once for the whole record.
  PropertyKind hostKind;
  const PropertyKind *kind = propertyKindOf(p, typeName, hostKind) ? &hostKind : nullptr;
  if (pathsOfP != nullptr) {
    std::string nodeDefault = p.getNodeDefaultStringValue();
    viewPaths.toFile(nodeDefault);
    StringType::writeb(os, nodeDefault);
    std::string edgeDefault = p.getEdgeDefaultStringValue();
    viewPaths.toFile(edgeDefault);
    StringType::writeb(os, edgeDefault);
  } else if (const GraphProperty *gp = asGraphProperty(p, kind)) {
    // The edge default is a set of edges like the edge values, so it is
    // renumbered the same way; written as it stands it would name the
    // exporting host's ids, which mean nothing in the file.
    p.writeNodeDefaultValue(os);
    EdgeSetType::writeb(os, renumbered(ex, gp->getEdgeDefaultValue()));
  } else {
    p.writeNodeDefaultValue(os);
    p.writeEdgeDefaultValue(os);
  }
  return writeValues<node>(os, ex, p, kind, pathsOfP, Numbering<node>{ex}) &&
         writeValues<edge>(os, ex, p, kind, pathsOfP, Numbering<edge>{ex});
}

/// Appends the properties defined on `g` itself (borrowed from the host).
void collectLocalProperties(const Graph &g, std::vector<PropertyInterface *> &props) {
  std::unique_ptr<Iterator<PropertyInterface *>> it(g.getLocalPropertyIterator());
  while (it->hasNext())
    props.push_back(it->next());
}

} // namespace

bool KVRBExport::writeProperties(std::ostream &os, const std::vector<Graph *> &vSubGraphs,
                                 const kvrb::ViewPaths &viewPaths) {
  // Collected in full first: the count stands before the records.
  std::vector<PropertyInterface *> props; // borrowed from the host
  collectLocalProperties(*graph, props);
  for (const Graph *sg : vSubGraphs)
    collectLocalProperties(*sg, props);
  writeLE32(os, static_cast<std::uint32_t>(props.size()));
  for (const PropertyInterface *p : props)
    if (!writePropertyRecord(os, *this, *p, viewPaths))
      return false;
  return !os.fail();
}

} // namespace kvr
