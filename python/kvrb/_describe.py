"""The plain description of a hierarchy that kvrb._kvrb.build takes.

Every converter (networkx, igraph, graph-tool, numpy) produces one
Description: the node count, the edges as an (E, 2) uint32 array of node
indexes, the subgraphs, the properties and the root's attributes. A
property's type comes from the graph library's own type where it has one
(numpy dtypes, graph-tool value types) and otherwise from the Python values:
bool, int (``int`` within 32 bits, ``long`` within 64), float (``double``)
and str (``string``); any other value is refused with an error naming the
attribute.
"""

from collections.abc import Sequence
from typing import NamedTuple, Optional

import numpy as np

from . import _kvrb

# The graph attribute holding the subgraphs (see docs/python.md).
SUBGRAPHS = "kvrb_subgraphs"

INT32 = (-2**31, 2**31 - 1)
INT64 = (-2**63, 2**63 - 1)



class Color(NamedTuple):
    """A value of a color property: red, green, blue, alpha, each 0 .. 255."""
    r: int
    g: int
    b: int
    a: int


class Coord(NamedTuple):
    """A node value of a layout property; an edge's value is a list of
    them, its bends."""
    x: float
    y: float
    z: float


class Size(NamedTuple):
    """A value of a size property."""
    width: float
    height: float
    depth: float


class GraphRef(NamedTuple):
    """A node value of a graph property: the id of the graph it names, None
    for none. An edge's value is a list of kvrb.Edge."""
    id: Optional[int]


# The Python form of a value of each property type whose value is a tuple.
FORMS = {"color": Color, "layout": Coord, "size": Size}

# Type defaults of the host: a property made without a default has these.
TYPE_DEFAULTS = {"bool": False, "int": 0, "long": 0, "double": 0.0, "string": "",
                 "color": Color(0, 0, 0, 255), "layout": Coord(0.0, 0.0, 0.0), "size": Size(1.0, 1.0, 1.0),
                 "vector<double>": [], "vector<string>": [], "graph": GraphRef(None)}
# Where an edge's default is another: a layout edge has no bends, a graph
# edge names no edges.
EDGE_DEFAULTS = {"layout": [], "graph": []}

# The type of values that are all empty lists: any list type holds them;
# a property of nothing else is a vector<double>.
EMPTY_LISTS = "empty lists"


def default(type, side):
    """The host's default of `type` on `side` ("node" or "edge")."""
    if side == "edge" and type in EDGE_DEFAULTS:
        return EDGE_DEFAULTS[type]
    return TYPE_DEFAULTS.get(type)


def resolved(type):
    """`type`, with EMPTY_LISTS as the type that holds them."""
    return "vector<double>" if type == EMPTY_LISTS else type


class Members(Sequence):
    """The nodes or the edges of one subgraph as the library names them: a
    read-only sequence over runs of file indexes into one list of names that
    every subgraph's view shares, so that a deep hierarchy costs its runs,
    not every member again at every level."""

    __slots__ = ("runs", "names", "_ends")

    def __init__(self, runs, names):
        self.runs = runs    # (k, 2) uint32: the first file index and the count of each run
        self.names = names  # the names by file index
        self._ends = np.cumsum(runs[:, 1], dtype=np.int64)

    def __len__(self):
        return int(self._ends[-1]) if len(self._ends) else 0

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[j] for j in range(*i.indices(len(self)))]
        n = len(self)
        i = i + n if i < 0 else i
        if not 0 <= i < n:
            raise IndexError("member index out of range")
        r = int(np.searchsorted(self._ends, i, side="right"))
        before = int(self._ends[r - 1]) if r else 0
        return self.names[int(self.runs[r, 0]) + i - before]

    def __iter__(self):
        for first, count in self.runs.tolist():
            yield from self.names[first:first + count]

    def __eq__(self, other):
        if isinstance(other, (Members, list, tuple)):
            return list(self) == list(other)
        return NotImplemented

    __hash__ = None

    def __repr__(self):
        return f"Members({list(self)!r})"

    def indexes(self):
        """The file indexes, as a uint32 array."""
        if not len(self.runs):
            return np.zeros(0, dtype=np.uint32)
        counts = self.runs[:, 1].astype(np.int64)
        starts = self.runs[:, 0].astype(np.int64) - (self._ends - counts)
        return (np.repeat(starts, counts) + np.arange(len(self), dtype=np.int64)).astype(np.uint32)


class Description:
    def __init__(self, nodes, edges):
        self.nodes = int(nodes)
        self.edges = np.ascontiguousarray(np.asarray(edges).reshape(-1, 2), dtype=np.uint32) \
            if len(edges) else np.zeros((0, 2), dtype=np.uint32)
        self.subgraphs = []   # (id, parent, node indexes, edge indexes, attributes)
        self.properties = []  # (name, graph, type, node default, edge default,
        #                        node indexes, node values, edge indexes, edge values)
        self.attributes = {}  # the root's, by the library's names
        self.undirected = False
        # Which elements lack a value (docs/identity.md): (property name,
        # "nodes" or "edges", "absent" or "present", file indexes).
        self.presence = []

    def add_ids(self, type, values):
        """The nodes' own keys, one per node, where they are not 0 .. n-1."""
        self.properties.append((_kvrb.ID, 0, type, default(type, "node"), default(type, "edge"),
                                None, column(values, type), [], column([], type)))

    def build(self):
        """The Hierarchy described, with the convention's records."""
        attributes = {_kvrb.host_name(k): v for k, v in self.attributes.items()}
        if self.undirected:
            attributes[_kvrb.EDGEDEFAULT] = "undirected"
        # A subgraph's members may be made as the build takes them (see
        # add_subgraphs), so that a deep hierarchy's lists are never all held.
        subgraphs = (tuple(f() if callable(f) else f for f in s) for s in self.subgraphs)
        h = _kvrb.build(self.nodes, self.edges, subgraphs, self.properties, attributes)
        _kvrb.record_presence(h, self.presence)
        return h

    def add_property(self, name, graph, type, node_default=None, edge_default=None,
                     node_indexes=None, node_values=(), edge_indexes=None, edge_values=()):
        """Indexes None: the values cover every file index. A default of None
        is the type's (for the types a library attribute can have)."""
        if node_default is None:
            node_default = default(type, "node")
        if edge_default is None:
            edge_default = default(type, "edge")
        if type == "graph":
            node_default, edge_default = column([node_default, edge_default], type)
        self.properties.append((_kvrb.host_name(name), graph, type, node_default, edge_default,
                                node_indexes, node_values, edge_indexes, edge_values))


class RootColumns:
    """The root properties of a library graph, gathered by attribute name:
    a node and an edge attribute of one name are one property. Records the
    elements that lack an attribute, as the convention of docs/identity.md
    has it."""

    def __init__(self, nodes, edges):
        self.count = {"node": nodes, "edge": edges}
        self.sides = {}  # name: {side: (type, values, absent indexes)}

    def add(self, name, side, type, values, absent=()):
        """`values` has one entry per element; those at `absent` are
        placeholders."""
        self.sides.setdefault(name, {})[side] = (type, values, list(absent))

    def add_present(self, name, side, present, what):
        """From {index: value} of the elements that have the attribute; an
        attribute that no element has (igraph's all None) is left out."""
        if not present:
            return
        type = infer_type(present.values(), what)
        values = [default(resolved(type), side)] * self.count[side]
        for i, v in present.items():
            values[i] = v
        absent = [] if len(present) == self.count[side] else \
            sorted(set(range(self.count[side])) - set(present))
        self.add(name, side, type, values, absent)

    def describe(self, desc):
        for name, sides in self.sides.items():
            types = {t for t, _, _ in sides.values()}
            if types == {"int", "long"}:
                types = {"long"}
            if len(types) > 1:
                types.discard(EMPTY_LISTS)
            if len(types) != 1:
                raise ValueError(f"attribute '{name}' has values of {' and '.join(sorted(types))} on nodes and edges")
            type = resolved(types.pop())
            columns = {side: column(sides[side][1], type) if side in sides else column([], type)
                       for side in ("node", "edge")}
            desc.add_property(name, 0, type,
                              node_indexes=None if "node" in sides else [], node_values=columns["node"],
                              edge_indexes=None if "edge" in sides else [], edge_values=columns["edge"])
            host = _kvrb.host_name(name)
            for side in ("node", "edge"):
                if side not in sides:
                    desc.presence.append((host, side + "s", "present", np.zeros(0, dtype=np.uint32)))
                    continue
                absent = np.asarray(sides[side][2], dtype=np.uint32)
                if len(absent):
                    # The shorter list: the elements without a value, or those
                    # at the default that have one.
                    at_default = _at_default(columns[side], column([default(type, side)], type)[0])
                    at_default[absent] = False
                    listed = np.flatnonzero(at_default).astype(np.uint32)
                    if len(listed) < len(absent):
                        desc.presence.append((host, side + "s", "present", listed))
                        continue
                desc.presence.append((host, side + "s", "absent", absent))


def _at_default(values, default):
    """A bool array: which of a column's values equal `default`."""
    if isinstance(values, np.ndarray) and values.dtype != object:
        equal = values == np.asarray(default, dtype=values.dtype)
        return np.array(equal if values.ndim == 1 else np.all(equal, axis=1), dtype=bool)
    sequence = (list, tuple, np.ndarray)
    return np.array([bool(np.array_equal(v, default)) if isinstance(v, sequence) or isinstance(default, sequence)
                     else v == default for v in values], dtype=bool)


def graph_attributes(h):
    """The root's attributes of Hierarchy `h` by the library's names, less
    the convention's records."""
    return {_kvrb.user_name(k): v for k, v in h.attributes.items() if not _kvrb.convention_attribute(k)}


def lacking(h):
    """{property name: (nodes, edges)} of the root properties of `h`, each
    side True when no element of it has a value, else the set of file
    indexes of those that lack one."""
    out = {}
    for p in root_properties(h):
        sides = []
        for side, count in (("nodes", h.node_count), ("edges", h.edge_count)):
            missing = _kvrb.lacking(p, side)
            sides.append(set() if missing is None else True if len(missing) == count else set(missing.tolist()))
        out[p.name] = tuple(sides)
    return out


def name(p):
    """The library's name of Property `p`."""
    return _kvrb.user_name(p.name)


def _python_type(value):
    """The property type of one Python value, None for a value we refuse."""
    if isinstance(value, (bool, np.bool_)):
        return "bool"
    if isinstance(value, (int, np.integer)):
        v = int(value)
        if INT32[0] <= v <= INT32[1]:
            return "int"
        if INT64[0] <= v <= INT64[1]:
            return "long"
        return None
    if isinstance(value, (float, np.floating)):
        return "double"
    if isinstance(value, str):
        return "string"
    for type, form in FORMS.items():
        if isinstance(value, form):
            return type
    if isinstance(value, GraphRef):
        return "graph"
    if isinstance(value, (list, np.ndarray)):
        return _list_type(list(value))
    return None


def _list_type(items):
    """The property type of a list value: of numbers vector<double>, of str
    vector<string>, of Coord a layout edge's bends, of kvrb.Edge a graph
    edge's edges."""
    if not items:
        return EMPTY_LISTS
    if all(isinstance(x, str) for x in items):
        return "vector<string>"
    if all(isinstance(x, Coord) for x in items):
        return "layout"
    if all(isinstance(x, _kvrb.Edge) for x in items):
        return "graph"
    if all(isinstance(x, (int, float, np.integer, np.floating)) and not isinstance(x, (bool, np.bool_))
           for x in items):
        return "vector<double>"
    return None


def infer_type(values, what):
    """The one property type that holds every value of `values`; raises
    ValueError naming `what` for a value of no such type or for values of
    different types (an int property widens to long; empty lists go with
    any list type, and are EMPTY_LISTS alone)."""
    found = None
    for v in values:
        t = _python_type(v)
        if t is None:
            raise ValueError(f"{what}: value {v!r:.60} of type {type(v).__name__} has no .kvrb type "
                             "(bool, int within 64 bits, float, str, kvrb.Color, kvrb.Coord, kvrb.Size, "
                             "kvrb.GraphRef, and lists of numbers, of str, of kvrb.Coord or of kvrb.Edge have)")
        if found is None or found == t:
            found = t
        elif t == EMPTY_LISTS and found in LIST_TYPES:
            pass
        elif found == EMPTY_LISTS and t in LIST_TYPES:
            found = t
        elif {found, t} == {"int", "long"}:
            found = "long"
        else:
            raise ValueError(f"{what}: mixes {found} and {t} values")
    return found


# The types whose values (or edge values) are lists.
LIST_TYPES = {"vector<double>", "vector<string>", "layout", "graph"}


def dtype_type(dtype, what):
    """The property type of a numpy dtype; None for object arrays (their
    values decide), ValueError for a dtype with no .kvrb type."""
    kind = dtype.kind
    if kind == "b":
        return "bool"
    if kind in "iu":
        if dtype.itemsize < 4 or (kind == "i" and dtype.itemsize == 4):
            return "int"
        if dtype.itemsize <= 8 and not (kind == "u" and dtype.itemsize == 8):
            return "long"
        raise ValueError(f"{what}: {dtype} values may not fit 64 signed bits")
    if kind == "f" and dtype.itemsize <= 8:
        return "double"
    if kind == "U":
        return "string"
    if kind == "O":
        return None
    raise ValueError(f"{what}: numpy {dtype} values have no .kvrb type")


def column(values, type):
    """Values of one property for _kvrb.build: a numpy array of the host's
    element type where it has one, else a list."""
    if type == "bool":
        return np.asarray(values, dtype=np.bool_)
    if type == "int":
        return np.asarray(values, dtype=np.int32)
    if type == "long":
        return np.asarray(values, dtype=np.int64)
    if type == "double":
        return np.asarray(values, dtype=np.float64)
    if type == "string":
        return [str(v) for v in values]
    if type == "graph":
        # The build's forms: a graph id or None, an array of edge indexes.
        return [v.id if isinstance(v, GraphRef) else
                np.asarray([int(e) for e in v], dtype=np.uint32) if isinstance(v, list) else v for v in values]
    return list(values)


def add_subgraphs(desc, records, node_index, edge_index, what):
    """The subgraph records of a graph attribute (docs/python.md), whose
    nodes and edges are named as the library names them; `node_index` and
    `edge_index` map those names to file indexes."""
    if not isinstance(records, (list, tuple)):
        raise ValueError(f"{what}: expected a list of subgraph records")
    node_members, edge_members = _MemberIndexes(node_index), _MemberIndexes(edge_index)
    for r in records:
        try:
            sid, parent = r["id"], r.get("parent", 0)
            nodes = node_members(r.get("nodes", ()))
            edges = edge_members(r.get("edges", ()))
        except (KeyError, TypeError) as e:
            raise ValueError(f"{what}: subgraph record {r!r:.60}: {e!r}") from None
        desc.subgraphs.append((sid, parent, nodes, edges, dict(r.get("attributes", {}))))
        for p in r.get("properties", ()):
            name = p["name"]
            pwhat = f"{what}: subgraph {sid} property '{name}'"
            nvals, evals = p.get("nodes", {}), p.get("edges", {})
            type = p.get("type") or resolved(infer_type(list(nvals.values()) + list(evals.values()), pwhat)) \
                or "string"
            desc.add_property(name, sid, type, p.get("node_default"), p.get("edge_default"),
                              np.asarray([node_index(n) for n in nvals], dtype=np.uint32),
                              column(list(nvals.values()), type),
                              np.asarray([edge_index(e) for e in evals], dtype=np.uint32),
                              column(list(evals.values()), type))


class _MemberIndexes:
    """The file indexes of a record's members: each name through `index`, or
    for a Members view every name of its list once, then its runs picked
    from them as the build takes them."""

    def __init__(self, index):
        self.index = index
        # id of a list of names: (the list, its indexes, -1 for a name not in
        # the graph, and the counts of names at their own index before each)
        self.of_names = {}

    def __call__(self, members):
        if not isinstance(members, Members):
            return np.asarray([self.index(n) for n in members], dtype=np.uint32)
        key = id(members.names)
        if key not in self.of_names:
            indexes = np.array([self._index_or_missing(n) for n in members.names], dtype=np.int64)
            # kept[i]: how many names before i stand for their own file index.
            kept = np.concatenate(([0], np.cumsum(indexes == np.arange(len(indexes)))))
            self.of_names[key] = (members.names, indexes, kept)
        _, indexes, kept = self.of_names[key]

        def picked():
            first, count = members.runs[:, 0].astype(np.int64), members.runs[:, 1].astype(np.int64)
            if np.array_equal(kept[first + count] - kept[first], count):
                return members.runs  # every name is where it was: the runs as they are
            chosen = indexes[members.indexes()]
            if len(chosen) and chosen.min() < 0:
                self.index(members.names[int(members.indexes()[np.argmin(chosen)])])  # raises, naming it
            return chosen.astype(np.uint32)
        return picked

    def _index_or_missing(self, name):
        try:
            return self.index(name)
        except ValueError:
            return -1


def subgraph_records(h, node_names, edge_names, convert=lambda type, v: plain([v], type)[0]):
    """The subgraphs of Hierarchy `h` as records for a graph attribute, nodes
    and edges named by `node_names[index]` and `edge_names[index]`; the
    values of their properties pass through `convert(type, value)`. A
    record's nodes and edges are Members views over `node_names` and
    `edge_names`."""
    local = {}
    for p in h.properties:
        if p.graph != 0:
            local.setdefault(p.graph, []).append(p)
    records = []
    for sg in h.subgraphs:
        props = []
        for p in local.get(sg.id, ()):
            props.append({
                "name": name(p), "type": p.type,
                "node_default": convert(p.type, p.node_default),
                "edge_default": convert(p.type, p.edge_default),
                "nodes": {node_names[i]: convert(p.type, v)
                          for i, v in zip(p.node_indexes.tolist(), plain(p.node_values, p.type))},
                "edges": {edge_names[i]: convert(p.type, v)
                          for i, v in zip(p.edge_indexes.tolist(), plain(p.edge_values, p.type))},
            })
        records.append({"id": sg.id, "parent": sg.parent,
                        "nodes": Members(sg.node_runs, node_names),
                        "edges": Members(sg.edge_runs, edge_names),
                        "attributes": sg.attributes, "properties": props})
    return records


def index_names(h):
    """Nodes and edges named by their file indexes, as igraph and graph-tool
    name them: one int object each, for subgraph_records to share."""
    return list(range(h.node_count)), list(range(h.edge_count))


def plain(values, type=None, side=None):
    """Values of a Property as Python objects: scalars Python scalars,
    arrays lists, and the values of a color, layout or size property (of
    `type`) their forms: Color, Coord (a list of them for a layout edge's
    bends) and Size; of a graph property on `side` ("node" or "edge")
    GraphRef and lists of kvrb.Edge. Without a type, rows of a 2-D array
    become tuples and other arrays lists."""
    if type == "graph" and side == "node":
        return [GraphRef(v) for v in values]
    if type == "graph" and side == "edge":
        return [[_kvrb.Edge(i) for i in v.tolist()] for v in values]
    if type == "string":
        return values  # a list of str already
    form = FORMS[type]._make if type in FORMS else tuple
    if isinstance(values, np.ndarray):
        if values.ndim == 2:
            return [form(r) for r in values.tolist()]
        return values.tolist()
    out = []
    for v in values:
        if isinstance(v, np.ndarray):
            v = [form(r) for r in v.tolist()] if v.ndim == 2 and type in FORMS else v.tolist()
        elif isinstance(v, tuple) and type in FORMS:
            v = form(v)
        out.append(v)
    return out


def node_keys(h):
    """(keys, name): the nodes' own keys or ids (docs/identity.md) and the
    name of the property holding them, when every node has its own; else
    (None, None)."""
    ids = _kvrb.id_property(h)
    for p in h.properties:
        if p.graph == 0 and p.name == ids:
            keys = plain(p.dense_node_values())
            if len(set(keys)) == len(keys):
                return keys, ids
    return None, None


def root_properties(h):
    return [p for p in h.properties if p.graph == 0]
