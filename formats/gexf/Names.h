//===- Names.h - what the GEXF mapping names and spells ---------*- C++ -*-===//
//
// docs/gexf.md describes what each of these carries. The reader and the
// writer take the names, the versions and the attribute types from here
// only, so that what one writes the other reads.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GEXF_NAMES_H
#define KVRB_GEXF_NAMES_H

#include "Properties.h"
#include "TypeRegistry.h"
#include "kvrb/Identity.h"
#include "kvrb/ValueText.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace gexf {

/// A version of GEXF: its namespace, its viz namespace, its version text.
struct Version {
  const char *ns, *viz, *version;
  /// Lists as "[a, b]" (1.3) rather than "a|b".
  bool bracketLists;
};
/// The versions read, the one written by default (1.2draft, which networkx
/// reads) first.
const std::vector<Version> &versions();
/// The version of namespace `ns` (also GEXF's other spellings of it: with
/// or without "www."); null for none.
const Version *versionOfNs(std::string_view ns);
/// The version whose version text is `v` ("1.3", "1.2", "1.1"), for a
/// document without a namespace; null for none.
const Version *versionOfText(std::string_view v);

/// Our own attribute on <attribute>: the host type GEXF has no type for.
constexpr const char *KVRB_NS = "urn:x-kvrb:gexf";
constexpr const char *KVRB_PREFIX = "kvrb";
constexpr const char *KVRB_TYPE = "type";

// Host names of what GEXF gives every element.
/// Edge DoubleProperty: the edge's weight, 1 by default.
constexpr const char *WEIGHT = "weight";
/// Edge StringProperty: the edge's kind (parallel edges of other kinds).
constexpr const char *KIND = "kind";
/// Edge StringProperty: the edge's own type, directed, undirected or mutual.
constexpr const char *TYPE = "gexf.type";
/// StringProperty: a node's viz:shape (disc, square, triangle, diamond,
/// image), an edge's (solid, dotted, dashed, double).
constexpr const char *SHAPE = "viewShape";
/// StringProperty: the image of a node whose shape is "image" (its uri).
constexpr const char *TEXTURE = "viewTexture";
/// In front of another attribute of <node> or <edge> (start, end, ...): a
/// StringProperty of its values; of <graph>: a root string attribute.
constexpr const char *EXTRA_PREFIX = "gexf.";

// Root attributes.
/// String: the document's namespace and version text, written back.
constexpr const char *XMLNS_ATTRIBUTE = "gexf.xmlns";
constexpr const char *VERSION_ATTRIBUTE = "gexf.version";
/// String: "mutual" where the graph's defaultedgetype said so.
constexpr const char *MUTUAL_ATTRIBUTE = "gexf.defaultedgetype";
/// String "pid": the groups were given by pid, and are written so again.
constexpr const char *HIERARCHY_ATTRIBUTE = "gexf.hierarchy";
/// DataSet: per declared attribute ("node:ID", "edge:ID"), what the host
/// names do not say (the fields below), in declaration order.
constexpr const char *ATTRIBUTES_ATTRIBUTE = "gexf.attributes";
namespace field {
constexpr const char *ID = "id";
constexpr const char *TITLE = "title";
constexpr const char *TYPE = "type";
constexpr const char *PROPERTY = "property";
constexpr const char *DEFAULT = "default";
constexpr const char *OPTIONS = "options";
} // namespace field
/// <meta>'s parts and the graph's name, as root string attributes.
constexpr const char *META_DATE = "lastmodifieddate";
const std::vector<const char *> &metaElements(); // creator, description, keywords
constexpr const char *NAME = "name";

/// A GEXF attribute type: the host property its values read into.
struct Spelling {
  const char *type;
  kvr::PropertyKind kind;
};
/// The spelling `type`; null for one GEXF does not have.
const Spelling *findSpelling(std::string_view type);
/// The type a writer gives a host kind; null for one GEXF has no type for
/// (its values go as strings, with kvrb:type naming the host type).
const char *typeOfKind(kvr::PropertyKind k);

/// The items of a list value: "[a, b]" or "a|b" (either form, whatever the
/// version), spaces around items left out; "" and "[]" are no items.
std::vector<std::string_view> listItems(std::string_view text);

/// Calls f(static_cast<P *>(nullptr), v) with `text` read as a value of
/// kind `kind` (its property class P); false when it does not read so. A
/// list of numbers takes booleans too, as 1 and 0.
template <typename F> bool parseValue(kvr::PropertyKind kind, std::string_view text, F f) {
  switch (kind) {
  case kvr::PropertyKind::Bool: {
    bool v = false;
    return valuetext::parseBool(text, v) && (f(static_cast<kvr::BooleanProperty *>(nullptr), v), true);
  }
  case kvr::PropertyKind::Int: {
    int v = 0;
    return valuetext::parseInt(text, v) && (f(static_cast<kvr::IntegerProperty *>(nullptr), v), true);
  }
  case kvr::PropertyKind::Long: {
    std::int64_t v = 0;
    return valuetext::parseLong(text, v) &&
           (f(static_cast<kvr::LongProperty *>(nullptr), static_cast<long>(v)), true);
  }
  case kvr::PropertyKind::Double: {
    double v = 0;
    return valuetext::parseDouble(text, v) && (f(static_cast<kvr::DoubleProperty *>(nullptr), v), true);
  }
  case kvr::PropertyKind::String:
    f(static_cast<kvr::StringProperty *>(nullptr), std::string(text));
    return true;
  case kvr::PropertyKind::StringVector: {
    std::vector<std::string> v;
    for (std::string_view item : listItems(text))
      v.emplace_back(item);
    f(static_cast<kvr::StringVectorProperty *>(nullptr), v);
    return true;
  }
  case kvr::PropertyKind::DoubleVector: {
    std::vector<double> v;
    for (std::string_view item : listItems(text)) {
      double d = 0;
      bool b = false;
      if (valuetext::parseDouble(item, d))
        v.push_back(d);
      else if (valuetext::parseBool(item, b))
        v.push_back(b ? 1 : 0);
      else
        return false;
    }
    f(static_cast<kvr::DoubleVectorProperty *>(nullptr), v);
    return true;
  }
  default:
    return false;
  }
}

/// Gives side `side` of `p` (of kind `kind`) the default `text`; false when
/// it does not read as one.
bool setDefaultText(kvr::PropertyInterface &p, identity::Side side, std::string_view text, kvr::PropertyKind kind);

} // namespace gexf
} // namespace kvrb

#endif // KVRB_GEXF_NAMES_H
