"""graph-tool graphs to and from kvrb (docs/python.md, "graph-tool")."""

import graph_tool as gt
import numpy as np

from . import _describe as d

# graph-tool value types and the property types that hold them exactly.
FROM_GT = {"bool": "bool", "int16_t": "int", "int32_t": "int", "int64_t": "long",
           "double": "double", "string": "string", "vector<double>": "vector<double>",
           "vector<string>": "vector<string>",
           # The host has no vectors of integers: a double holds each value
           # exactly (int64_t values past 2**53 are refused).
           "vector<bool>": "vector<double>", "vector<int16_t>": "vector<double>",
           "vector<int32_t>": "vector<double>", "vector<int64_t>": "vector<double>"}
# Integers a double holds exactly.
EXACT_IN_DOUBLE = 2**53
TO_GT = {"bool": "bool", "int": "int32_t", "long": "int64_t", "double": "double", "string": "string",
         "vector<double>": "vector<double>", "vector<string>": "vector<string>"}
# Attribute types of the host and the graph property types that hold them.
ATTRIBUTE_TO_GT = {"bool": "bool", "int": "int32_t", "long": "int64_t", "unsigned int": "int64_t",
                   "double": "double", "string": "string"}
SCALAR = {"bool", "int", "long", "double"}


def _utf8(strings):
    """True when every one of `strings` is UTF-8. A string of a file that
    is not holds its other bytes as lone surrogates, which graph-tool's
    string maps cannot take, so it goes into a python::object map."""
    try:
        "".join(strings).encode("utf-8")
        return True
    except UnicodeEncodeError:
        return False


def _string_type(type, values):
    """The graph-tool type of host `type` for `values`."""
    if type == "string" and not _utf8(values):
        return "python::object"
    if type == "vector<string>" and not _utf8(s for v in values for s in v):
        return "python::object"
    return TO_GT.get(type, "python::object")


def _object_type(values, what):
    """The property type of a python::object map's values: lists of str are
    vector<string> (what _string_type puts there), else by their values."""
    if values and all(isinstance(v, list) and all(isinstance(s, str) for s in v) for v in values):
        return "vector<string>"
    return d.resolved(d.infer_type(values, what)) or "string"


def _values(g, pmap, elements, positions):
    """The values of `pmap` for `elements`, a list in file order."""
    if pmap.value_type() in ("bool", "int16_t", "int32_t", "int64_t", "double"):
        return pmap.a[positions]
    if pmap.value_type().startswith("vector<"):
        # Copied at once: a vector value is a view into the map's storage,
        # which the next access may move.
        return [list(pmap[x]) for x in elements]
    return [pmap[x] for x in elements]


def describe(g):
    vids = g.get_vertices()
    n = len(vids)
    vpos = np.full(int(vids.max()) + 1 if n else 0, -1, dtype=np.int64)
    vpos[vids] = np.arange(n)
    raw = g.get_edges([g.edge_index])
    raw = raw[np.argsort(raw[:, 2], kind="stable")] if len(raw) else raw.reshape(0, 3)
    desc = d.Description(n, vpos[raw[:, :2]].astype(np.uint32) if len(raw) else np.zeros((0, 2)))
    eids = raw[:, 2]

    attributes = {}
    for name, pmap in g.gp.items():
        if name == d.SUBGRAPHS:
            continue
        v, type = g.gp[name], pmap.value_type()
        if type == "int64_t":
            v = np.int64(v)  # stays long when small
        elif type == "bool":
            v = bool(v)  # graph-tool gives an int
        elif type not in ("bool", "int16_t", "int32_t", "double", "string", "python::object"):
            raise ValueError(f"graph property '{name}': graph-tool {type} values have no .kvrb type")
        attributes[name] = v
    desc.attributes = attributes
    desc.undirected = not g.is_directed()

    columns = d.RootColumns(n, len(raw))
    vertices = [g.vertex(i) for i in vids] if n and any(pm.value_type() not in SCALAR for pm in g.vp.values()) else []
    edges = None
    for side, maps in (("node", g.vp), ("edge", g.ep)):
        for name, pmap in maps.items():
            what = f"{'vertex' if side == 'node' else 'edge'} property '{name}'"
            type = pmap.value_type()
            if side == "node":
                values = _values(g, pmap, vertices, vids)
            else:
                if type not in FROM_GT or type not in ("bool", "int16_t", "int32_t", "int64_t", "double"):
                    if edges is None:
                        by_index = {int(g.edge_index[e]): e for e in g.edges()}
                        edges = [by_index[int(i)] for i in eids]
                values = _values(g, pmap, edges, eids)
            if type == "python::object":
                type = _object_type(values, what)
            elif type not in FROM_GT:
                raise ValueError(f"{what}: graph-tool {type} values have no .kvrb type")
            else:
                if type == "vector<int64_t>" and any(abs(x) > EXACT_IN_DOUBLE for v in values for x in v):
                    raise ValueError(f"{what}: graph-tool vector<int64_t> values past 2**53 have no .kvrb type "
                                     "(a vector<double> holds them inexactly)")
                type = FROM_GT[type]
            columns.add(name, side, type, values)
    columns.describe(desc)

    if d.SUBGRAPHS in g.gp:
        epos = {int(i): k for k, i in enumerate(eids)}

        def node_index(v):
            i = int(v)
            if not 0 <= i < len(vpos) or vpos[i] < 0:
                raise ValueError(f"graph property '{d.SUBGRAPHS}': no vertex {v!r} in the graph")
            return int(vpos[i])

        def edge_index(e):
            if int(e) not in epos:
                raise ValueError(f"graph property '{d.SUBGRAPHS}': no edge {e!r} in the graph")
            return epos[int(e)]
        d.add_subgraphs(desc, g.gp[d.SUBGRAPHS], node_index, edge_index, f"graph property '{d.SUBGRAPHS}'")
    return desc


def build(h):
    types = {d._kvrb.user_name(k): t for k, t in h.root.attribute_types.items()}
    absent = d.lacking(h)
    g = gt.Graph(directed=not d._kvrb.undirected(h))
    g.add_vertex(h.node_count)
    for name, value in d.graph_attributes(h).items():
        type = ATTRIBUTE_TO_GT.get(types[name], "python::object")
        if type == "string" and not _utf8([value]):
            type = "python::object"
        g.gp[name] = g.new_gp(type, value)
    maps = []  # (side, name, map, values), in the properties' order
    for p in d.root_properties(h):
        lacking = absent.get(p.name, (set(), set()))
        for side, values, skip in (("node", p.dense_node_values, lacking[0]),
                                   ("edge", p.dense_edge_values, lacking[1])):
            if skip is True:
                continue
            values = values()
            if p.type in SCALAR:
                type = TO_GT[p.type]
            else:
                values = d.plain(values, p.type, side)
                type = _string_type(p.type, values)
            maps.append((side, d.name(p), g.new_vp(type) if side == "node" else g.new_ep(type), values))
    # Edge values that are no numbers go in with the edges: add_edge_list
    # stores each row's in its own loop, four times as fast as setting them
    # edge by edge. Edge k gets the index k either way.
    listed = [(m, values) for side, _, m, values in maps if side == "edge" and isinstance(values, list)]
    if listed:
        g.add_edge_list(zip(h.edges[:, 0].tolist(), h.edges[:, 1].tolist(), *(v for _, v in listed)),
                        eprops=[m for m, _ in listed])
    else:
        g.add_edge_list(h.edges)
    vertices = None
    for side, name, pmap, values in maps:
        if not isinstance(values, list):
            pmap.a[:] = values
        elif side == "node":
            vertices = vertices if vertices is not None else list(g.vertices())
            for x, v in zip(vertices, values):
                pmap[x] = v
        (g.vp if side == "node" else g.ep)[name] = pmap
    if h.subgraphs:
        g.gp[d.SUBGRAPHS] = g.new_gp("python::object", d.subgraph_records(h, *d.index_names(h)))
    return g
