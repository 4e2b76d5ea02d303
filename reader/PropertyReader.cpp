//===- PropertyReader.cpp - the property section --------------------------===//
//
// A property record carries no length: its defaults and values are in the
// binary forms of its type, and only reading them finds where the record
// ends. Most of them the property reads itself, through ByteReader. Three
// kinds of value are read here instead:
//   - the view path properties ("viewFont", "viewTexture") hold text forms,
//     whatever their type, with the bitmap directory replaced by a marker;
//   - a graph property's node values are graph ids, looked up among the
//     graphs this file made (in constant time, whatever the depth);
//   - a graph property's edge values are sets of edge indexes, which must
//     name edges the file has.
//
//===----------------------------------------------------------------------===//
#include "FileReader.h"

#include "Elements.h"

#include "Properties.h"
#include "TypeRegistry.h"
#include "Types.h"

#include <algorithm>
#include <set>

namespace kvrb {
namespace detail {

namespace {

// What every property record takes at least: name length, graph id, type
// name length and the two value counts, 4 bytes each.
constexpr std::size_t MIN_PROPERTY_RECORD = 20;
// A value record starts with the element's index.
constexpr std::size_t INDEX_SIZE = 4;
// The shortest quoted string, "" (2 bytes); a graph id, and an edge set's
// count, take 4.
constexpr std::size_t MIN_TEXT_SIZE = 2;
constexpr std::size_t GRAPH_FORM_SIZE = 4;

} // namespace

/// Reads the defaults and values of one property record into `p`, a new
/// property of the file's graph. Borrows the file reader and the property.
class PropertyRecord {
public:
  /// `p` is of the host's class of kind `kind`.
  PropertyRecord(FileReader &file, kvr::PropertyInterface *p, kvr::PropertyKind kind)
      : file_(file), in_(file.in_), p_(p),
        gp_(kind == kvr::PropertyKind::Graph ? static_cast<kvr::GraphProperty *>(p) : nullptr),
        strings_(kind == kvr::PropertyKind::String), view_(kvrb::isViewPathProperty(p->getName())) {}

  void readDefaults();
  template <typename Handle> void readValues(std::uint32_t elements);

private:
  // How a value part stores its values. For edges a graph property's sets
  // win over the view path text, as in the exporter.
  enum class Form { BINARY, TEXT, GRAPH_ID, EDGE_SET };
  Form form(kvr::node) const { return view_ ? Form::TEXT : gp_ != nullptr ? Form::GRAPH_ID : Form::BINARY; }
  Form form(kvr::edge) const { return gp_ != nullptr ? Form::EDGE_SET : view_ ? Form::TEXT : Form::BINARY; }
  /// The fewest bytes a value of form `f` takes.
  template <typename Handle> std::size_t minValueSize(Form f) const {
    return f == Form::BINARY ? kvr::Elements<Handle>::valueSize(*p_) : f == Form::TEXT ? MIN_TEXT_SIZE : GRAPH_FORM_SIZE;
  }

  void readTextDefault(const char *kind, bool (kvr::PropertyInterface::*setAll)(const std::string &));
  std::string defaultText() {
    std::string s = kvr::StringType::readb(in_);
    file_.viewPaths_.fromFile(s);
    return s;
  }
  /// The next value text, in text_.
  void readValueText() {
    kvr::StringType::readQuoted(in_, text_);
    file_.viewPaths_.fromFile(text_);
  }
  kvr::Graph *graphValue();
  std::set<kvr::edge> edgeSetValue();
  void checkEdgeSet(const std::set<kvr::edge> &set, std::uint64_t at) const;
  template <typename Handle> void setValue(Handle h, Form f);
  void setGraphValue(kvr::node n) { gp_->setNodeValue(n, graphValue()); }
  void setGraphValue(kvr::edge e) { gp_->setEdgeValue(e, edgeSetValue()); }
  std::string name() const { return "property " + shown(p_->getName()) + " of " + graphName(p_->getGraph()); }

  FileReader &file_;
  kvr::ByteReader &in_;
  kvr::PropertyInterface *p_;
  kvr::GraphProperty *gp_; // p_ when it is a graph property, else null
  bool strings_;           // p_ is a string property
  bool view_;
  // The value text being read; one string for all, so that its room is
  // allocated once.
  std::string text_;
};

// ==== Defaults =============================================================

void PropertyRecord::readDefaults() {
  if (view_) {
    readTextDefault("node", &kvr::PropertyInterface::setAllNodeStringValue);
    std::uint64_t at = in_.offset();
    readTextDefault("edge", &kvr::PropertyInterface::setAllEdgeStringValue);
    // The text form of an edge set holds ids the reader has not checked.
    if (gp_ != nullptr)
      checkEdgeSet(gp_->getEdgeDefaultValue(), at);
  } else if (gp_ != nullptr) {
    gp_->setAllNodeValue(graphValue());
    gp_->setAllEdgeValue(edgeSetValue());
  } else {
    p_->readNodeDefaultValue(in_);
    p_->readEdgeDefaultValue(in_);
  }
}

kvr::Graph *PropertyRecord::graphValue() {
  std::uint64_t at = in_.offset();
  std::uint32_t id = in_.u32("graph id");
  if (id == kvr::INVALID_ID)
    return nullptr;
  kvr::Graph *g = file_.graphById(id);
  if (g == nullptr)
    failAt(at, "a value of " + name() + " names graph " + std::to_string(id) + ", which the file does not have");
  return g;
}

std::set<kvr::edge> PropertyRecord::edgeSetValue() {
  std::set<kvr::edge> set = kvr::EdgeSetType::readb(in_);
  // The ids are strictly ascending, so the last one is the largest; it
  // stands in the 4 bytes before the end of the set.
  checkEdgeSet(set, in_.offset() - 4);
  return set;
}

void PropertyRecord::checkEdgeSet(const std::set<kvr::edge> &set, std::uint64_t at) const {
  if (!set.empty() && set.rbegin()->id >= file_.numEdges_)
    failAt(at, "an edge set of " + name() + " names edge " + std::to_string(set.rbegin()->id) +
                   ", but the file has " + std::to_string(file_.numEdges_) + " edges");
}

void PropertyRecord::readTextDefault(const char *kind, bool (kvr::PropertyInterface::*setAll)(const std::string &)) {
  std::uint64_t at = in_.offset();
  std::string s = defaultText();
  if (!(p_->*setAll)(s))
    failAt(at, std::string("the ") + kind + " default of " + name() + ", " + shown(s) + ", is not a " +
                   p_->getPropertyTypeName() + " value");
}

// ==== Values ===============================================================

template <typename Handle> void PropertyRecord::readValues(std::uint32_t elements) {
  const char *kind = kvr::Elements<Handle>::name;
  Form f = form(Handle());
  std::uint32_t count = in_.u32("value count");
  in_.requireItems(count, INDEX_SIZE + minValueSize<Handle>(f), "value record");
  const kvr::Graph *g = p_->getGraph();
  // Each value is charged as it comes: the host's store holds what its
  // values are worth, whatever their ids (Properties.h).
  auto what = [&] { return "the " + std::string(kind) + " values of " + name(); };
  auto fail = [&](std::uint32_t i, std::uint64_t at, std::uint32_t index, const std::string &why) {
    failAt(at, std::string(kind) + " value " + std::to_string(i) + " of " + name() + " names " + kind + " " +
                   std::to_string(index) + why);
  };
  auto notIn = [&] { return ", which is not in " + graphName(g); };
  /// Checks a record's index but for its membership, which the caller
  /// checks (alone or by blocks).
  auto check = [&](std::uint32_t i, std::uint64_t at, std::uint32_t index) {
    if (index >= elements)
      fail(i, at, index, ", but the file has " + std::to_string(elements) + " " + kind + "s");
    file_.charge(1, at, what);
  };
  // Binary values of one size, and strings, can be stepped over without
  // reading them: the records are checked a block of indexes at a time and
  // handed to the property in bulk calls with a highest index, so that it
  // sizes its store once. The other forms go
  // record by record, as do the records from one that the step cannot take
  // (truncated) on, so that its read names the fault, and every record
  // without the shortcuts.
  const std::size_t fixed = f == Form::BINARY ? kvr::Elements<Handle>::valueSize(*p_) : 0;
  const bool strings = f == Form::BINARY && strings_;
  std::uint32_t checked = 0;
  if (file_.fast_ && (fixed != 0 || strings)) {
    // The records are stepped over in the bytes left, borrowed from the
    // buffer; q[at] is the byte at file offset origin + at.
    constexpr std::uint32_t BLOCK = 4096;
    kvr::ByteReader rest(in_);
    const std::uint64_t origin = rest.offset();
    const std::size_t left = rest.remaining();
    const unsigned char *q = rest.bytes(left);
    const std::size_t head = INDEX_SIZE + (strings ? 4 : 0); // index, and a string's length
    std::size_t at = 0;
    // Fixed-size records in ascending order (as the exporter writes them)
    // have their highest index last, so the property takes the form for
    // all of them and sizes its store for it at once: the records are in
    // the bytes, and the store holds no more than they are worth, a few
    // slots each, well below what their bytes add to the budget. Each
    // block then goes to the property while its bytes are still in the
    // cache.
    unsigned int highest = kvr::INVALID_ID;
    if (fixed != 0 && count != 0 && left / (head + fixed) >= count) {
      const std::uint32_t last = kvr::loadLE32(q + (count - 1) * (head + fixed));
      if (last < elements) {
        highest = last;
        kvr::Elements<Handle>::reserveValues(*p_, count, highest);
      }
    }
    unsigned int top = 0; // the highest index checked
    const bool holdsAll = g->isRoot() && kvr::Elements<Handle>::count(*g) == elements;
    // The block's indexes as runs of consecutive ones: one run for a block
    // of a value on every element.
    file_.runs_.resize(BLOCK);
    kvr::IdRun *runs = file_.runs_.data();
    bool whole = true;
    while (whole && checked < count) {
      const std::size_t blockAt = at;
      const std::uint32_t most = std::min(BLOCK, count - checked);
      // In locals, so that the loop keeps them in registers.
      std::uint64_t budget = file_.budget_.left();
      std::uint32_t n = 0, nRuns = 0;
      while (n < most && left - at >= head + fixed) {
        const std::uint32_t index = kvr::loadLE32(q + at);
        const std::size_t size = strings ? kvr::loadLE32(q + at + 4) : fixed;
        // A record that would fail is left to the record by record read,
        // after the block's earlier records have been checked in full.
        if (left - at - head < size || index >= elements || budget == 0)
          break;
        // What check() does for a record that passes.
        --budget;
        top = std::max(top, index);
        nRuns = kvr::addToRuns(runs, nRuns, index);
        ++n;
        at += head + size;
      }
      file_.budget_.take(file_.budget_.left() - budget);
      whole = n == most;
      // A root that holds as many elements as the file has holds every
      // index below that, which the loop has seen to.
      if (!holdsAll && kvr::Elements<Handle>::countIn(*g, runs, nRuns) != n) {
        // Walked again for the first stranger and its offset.
        std::size_t from = blockAt;
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint32_t index = kvr::loadLE32(q + from);
          if (!g->isElement(Handle(index)))
            fail(checked + i, origin + from, index, notIn());
          from += head + (strings ? kvr::loadLE32(q + from + 4) : fixed);
        }
      }
      checked += n;
      if (fixed != 0)
        kvr::Elements<Handle>::readValues(*p_, in_, n, highest);
    }
    // Strings go in one call after all are checked: the highest index is
    // then known.
    if (strings)
      kvr::Elements<Handle>::readValues(*p_, in_, checked, checked != 0 ? top : kvr::INVALID_ID);
  }
  // The records left go one by one, each charged as it comes, so room for
  // as many as the budget allows is never more than the read may build.
  if (checked < count)
    kvr::Elements<Handle>::reserveValues(
        *p_, static_cast<std::uint32_t>(std::min<std::uint64_t>(count - checked, file_.budget_.left())));
  for (std::uint32_t i = checked; i < count; ++i) {
    const std::uint64_t at = in_.offset();
    const std::uint32_t index = in_.u32("element index");
    check(i, at, index);
    if (!g->isElement(Handle(index)))
      fail(i, at, index, notIn());
    setValue(Handle(index), f);
  }
}

template <typename Handle> void PropertyRecord::setValue(Handle h, Form f) {
  if (f == Form::BINARY) {
    kvr::Elements<Handle>::readValue(*p_, in_, h);
    return;
  }
  if (f != Form::TEXT) {
    setGraphValue(h);
    return;
  }
  std::uint64_t at = in_.offset();
  readValueText();
  if (!kvr::Elements<Handle>::setStringValue(*p_, h, text_))
    failAt(at, std::string("the value of ") + kvr::Elements<Handle>::name + " " + std::to_string(h.id) + " of " + name() + ", " +
                   shown(text_) + ", is not a " + p_->getPropertyTypeName() + " value");
}

// ==== Section ==============================================================

void FileReader::readProperties() {
  std::uint32_t count = in_.u32("property count");
  in_.requireItems(count, MIN_PROPERTY_RECORD, "property record");
  for (std::uint32_t i = 0; i < count; ++i)
    readProperty(i);
}

void FileReader::readProperty(std::uint32_t record) {
  std::uint64_t at = in_.offset();
  std::string name = in_.lengthPrefixed("property name");
  auto which = [&] { return "property record " + std::to_string(record) + " (" + shown(name) + ")"; };
  std::uint64_t graphAt = in_.offset();
  std::uint32_t graphId = in_.u32("property graph id");
  kvr::Graph *g = graphById(graphId);
  if (g == nullptr)
    failAt(graphAt, which() + " names graph " + std::to_string(graphId) + ", which the file does not have");
  std::uint64_t typeAt = in_.offset();
  std::string type = in_.lengthPrefixed("property type name");
  const kvr::PropertyTypeInfo *known = kvr::findPropertyType(type);
  if (known == nullptr)
    failAt(typeAt, which() + " has type " + shown(type) + ", which the host does not know");
  if (g->existLocalProperty(name))
    failAt(at, which() + ": " + graphName(g) + " already has a property of that name");

  PropertyRecord rec(*this, g->addLocalProperty(name, type), known->kind);
  rec.readDefaults();
  rec.readValues<kvr::node>(numNodes_);
  rec.readValues<kvr::edge>(numEdges_);
}

} // namespace detail
} // namespace kvrb
