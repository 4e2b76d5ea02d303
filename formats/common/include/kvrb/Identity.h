//===- kvrb/Identity.h - what a source knows that the host graph does not -*- C++ -*-===//
//
// A host graph numbers its elements and gives every element a value of every
// property of its graph; its edges are directed. A foreign format or a graph
// library knows more: each element's own id or name, which elements have no
// value for a property, and whether the edges are directed. Every format and
// the Python module keep these under the one set of names below, so that a
// graph goes from any of them through .kvrb to any other and back as it was.
// docs/identity.md describes the convention.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_IDENTITY_H
#define KVRB_IDENTITY_H

#include "DataSet.h"
#include "Graph.h"

#include <string>
#include <string_view>
#include <vector>

namespace kvrb {
namespace identity {

/// Root property (string, int or long): each node's and edge's own id or
/// name; the empty string or 0 for an element that had none. Also each
/// graph's string attribute: the graph's own id.
constexpr const char *ID = "kvrb.id";
/// Graph string attribute: the direction the source gave its edges,
/// "directed" or "undirected"; "" where it said neither. A graph without it
/// has the host's directed edges.
constexpr const char *EDGEDEFAULT = "kvrb.edgedefault";
/// Root DataSet attribute: per property name, which elements have no value
/// of their own (see Presence).
constexpr const char *PRESENCE = "kvrb.presence";

/// Root IntegerProperty of a two-mode graph (KONECT's bip, a rectangular
/// matrix, Pajek's *Vertices N N1): each node's kind, 0 for the first, 1 for
/// the second, as networkx names it.
constexpr const char *BIPARTITE = "bipartite";

/// In front of a user's name that would be taken for one of ours.
constexpr const char *USER_PREFIX = "user:";

/// Whether a name from a file or a library is taken for bookkeeping: ours
/// ("kvrb.*"), GraphML's ("graphml.*"), GML's ("gml.*"), the older Python names "kvrb_key"
/// and "kvrb_absent", or USER_PREFIX and such a name.
bool reservedName(std::string_view name);
/// A user's property or attribute name as the host holds it: USER_PREFIX in
/// front of a reserved name, so that it is never taken for bookkeeping.
std::string hostName(std::string_view userName);
/// The user's name of a host name: hostName undone.
std::string_view userName(std::string_view hostName);

/// The root property holding the elements' ids: ID, else the names earlier
/// versions wrote (GraphML's StringProperty "graphml.id", Python's node
/// property "kvrb_key"); null for none. `g` is any graph of the hierarchy.
const kvr::PropertyInterface *idProperty(const kvr::Graph &g);
/// Whether `p` is the root's ids property.
bool isIdProperty(const kvr::PropertyInterface &p);
/// Whether the ids of `p`, an ids property, go as text where a format's ids
/// are text (GraphML's): a string property's, and an int or long one's in
/// decimal (Python's integer node keys).
bool textIds(const kvr::PropertyInterface &p);
/// Whether a graph attribute of this name is the convention's (ID,
/// EDGEDEFAULT, PRESENCE, or one of the names earlier versions wrote for
/// them): bookkeeping, never a user's value.
bool conventionAttribute(std::string_view name);
/// Whether a graph attribute of this name is bookkeeping that no format
/// writes as a user's value: the convention's (conventionAttribute), or a
/// format's own (a reserved name not behind USER_PREFIX, such as GraphML's
/// "graphml.keys"), which a writer of that format reads before.
bool bookkeeping(std::string_view name);
/// The graph's own id (its attribute ID, else "graphml.id"); false for none.
bool graphId(const kvr::Graph &g, std::string &id);

/// What `g`'s source said of the direction of its edges (EDGEDEFAULT, else
/// the older "graphml.edgedefault"): false when nothing is recorded, the
/// host's directed edges; `value` "" where the source said neither.
bool edgeDefault(const kvr::Graph &g, std::string &value);
/// Whether a library should take `g`'s edges as undirected: recorded as
/// "undirected", or as neither, which GraphML readers take as undirected.
bool undirected(const kvr::Graph &g);

/// DataSet entry (bool true) that makes a nested set a list: its other
/// entries are the items, named "0", "1", ... in order. The host's attributes
/// hold lists of nodes and of edges only; a list of anything else (networkx's
/// graph attributes, GML's repeated keys, JSON's arrays) is kept so.
constexpr const char *LIST = "kvrb.list";

/// An empty list in the LIST form; items go in with ds.set(nextItem(ds), v).
kvr::DataSet newList();
/// The entry name of the next item of the list `ds`.
std::string nextItem(const kvr::DataSet &ds);
/// Whether `ds` is in the LIST form: LIST first, then "0", "1", ... .
bool isList(const kvr::DataSet &ds);
/// The items of a set in the LIST form (isList), in order; borrowed from it.
std::vector<const kvr::DataType *> listItems(const kvr::DataSet &ds);

/// Which elements of one side of a root property have a value of their own.
/// An element whose value differs from the property's default always has
/// one; the form says which of those at the default have one too.
struct Presence {
  enum class Form {
    /// Every element has a value (nothing recorded: any host graph).
    Every,
    /// Every element but `listed` has a value.
    AllBut,
    /// Of the elements at the default only `listed` have a value; with
    /// `listed` empty, exactly those whose value differs from the default.
    DefaultsListed,
  };
  Form form = Form::Every;
  /// Host ids, ascending.
  std::vector<unsigned int> listed;
};

enum class Side { Nodes, Edges };

/// The presence of `side` of the root property `name` in the hierarchy of
/// `g`: from PRESENCE, else from what earlier versions wrote (Python's
/// "kvrb_absent", GraphML's "explicit nodes"/"explicit edges" in
/// "graphml.keys").
Presence presence(const kvr::Graph &g, const std::string &name, Side side);
/// The presence of many properties, gathered and then stored at once.
class PresenceRecord {
public:
  /// Notes the presence of `side` of the root property `name`; Every notes
  /// nothing.
  void set(const std::string &name, Side side, const Presence &p);
  /// Replaces the record of the hierarchy of `g` (none when nothing was noted).
  void store(kvr::Graph &g) const;

private:
  kvr::DataSet all_; // per property name, its sides' lists
};
/// The host ids of the root's elements of `side` that have no value of `p`
/// (a root property), ascending; empty for a property every element has.
std::vector<unsigned int> lacking(const kvr::PropertyInterface &p, Side side);

} // namespace identity
} // namespace kvrb

#endif // KVRB_IDENTITY_H
