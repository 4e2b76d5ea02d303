"""Round trips: a graph of networkx, igraph or graph-tool, written through the
plugin and read back by the validating reader, comes back equal: nodes,
edges in order, every attribute with its value and its type, and the
subgraph records. One table of cases, built in each library."""

import math

import graph_tool as gt
import igraph
import networkx as nx
import numpy as np
import pytest

import kvrb
from kvrb import _describe as d

NAN = float("nan")


def case(n, edges=(), nodes=None, edge_attrs=None, graph=None, subgraphs=None, multi=False, partial=False):
    """`nodes`/`edge_attrs`: {name: [value per element, None for lacking]}."""
    return dict(n=n, edges=list(edges), nodes=nodes or {}, edge_attrs=edge_attrs or {}, graph=graph or {},
                subgraphs=subgraphs, multi=multi, partial=partial)


def record(id, parent, nodes, edges, attributes=None, properties=()):
    return {"id": id, "parent": parent, "nodes": nodes, "edges": edges,
            "attributes": attributes or {}, "properties": list(properties)}


CASES = {
    "empty graph": case(0),
    "isolated nodes": case(3, nodes={"name": ["a", "b", "c"]}),
    "loops": case(2, [(0, 0), (1, 1), (0, 1)], edge_attrs={"w": [1.0, 2.0, 3.0]}),
    "multi-edges": case(3, [(0, 1), (0, 1), (1, 2), (0, 1)], edge_attrs={"k": [1, 2, 3, 4]}, multi=True),
    "every attribute type": case(
        3, [(0, 1), (1, 2)],
        nodes={"b": [True, False, True], "i": [1, -2**31, 2**31 - 1], "l": [2**40, -2**63, 2**63 - 1],
               "f": [0.5, 1e300, -2.25], "s": ["x", "y", "z"]},
        edge_attrs={"b": [False, True], "i": [7, 8], "l": [-2**40, 3], "f": [1.5, 2.5], "s": ["e", "f"]},
        graph={"gb": True, "gi": -7, "gl": 2**50, "gf": 0.125, "gs": "graph"}),
    "unicode and empty strings": case(
        3, [(0, 1)], nodes={"s": ["", "Żółć 日本語 🙂", "a\x00b"]}, edge_attrs={"s": ["→"]},
        graph={"": "", "ключ": "значение"}),
    "NaN and -0.0": case(
        3, [(0, 1), (1, 2)], nodes={"f": [NAN, -0.0, math.inf]}, edge_attrs={"f": [-0.0, -math.inf]},
        graph={"nan": NAN, "negzero": -0.0}),
    "attributes on some elements": case(
        4, [(0, 1), (1, 2), (2, 3)], nodes={"i": [1, None, 0, None], "s": [None, "", None, "x"]},
        edge_attrs={"f": [None, 0.0, None]}, partial=True),
    "nested subgraphs": case(
        6, [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5)], nodes={"i": [1, 2, 3, 4, 5, 6]},
        subgraphs=[
            record(1, 0, [0, 1, 2], [0, 1], {"name": "outer", "n": 3},
                   [{"name": "local", "type": "int", "node_default": 0, "edge_default": -1,
                     "nodes": {1: 5}, "edges": {0: 9}}]),
            record(2, 1, [1, 2], [1], {"name": "inner"}),
            record(3, 2, [2], [], {}),
            record(4, 0, [4, 5], [4], {"name": "second"},
                   [{"name": "tag", "type": "string", "node_default": "", "edge_default": "",
                     "nodes": {5: "five"}, "edges": {}}]),
        ]),
}


def same(a, b):
    """Equal values of the same type; NaN equals NaN, -0.0 differs from 0.0.
    A subgraph record's Members view is the list of its names."""
    a, b = (list(x) if isinstance(x, d.Members) else x for x in (a, b))
    if type(a) is not type(b):
        return False
    if isinstance(a, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def assert_same(a, b):
    assert same(a, b), f"\n{a!r}\n!=\n{b!r}"


def round_trip(graph, tmp_path, convert, **kw):
    path = tmp_path / "g.kvrb"
    kvrb.write(path, graph)
    return convert(kvrb.read(path), **kw)


# ---- networkx ---------------------------------------------------------------

def nx_graph(c, cls):
    G = cls(**c["graph"])
    for i in range(c["n"]):
        G.add_node(i, **{k: v[i] for k, v in c["nodes"].items() if v[i] is not None})
    for k, (s, t) in enumerate(c["edges"]):
        G.add_edge(s, t, **{a: v[k] for a, v in c["edge_attrs"].items() if v[k] is not None})
    if c["subgraphs"]:
        edge_names = list(G.edges(keys=True) if G.is_multigraph() else G.edges())
        G.graph[kvrb._describe.SUBGRAPHS] = [
            dict(r, edges=[edge_names[e] for e in r["edges"]],
                 properties=[dict(p, edges={edge_names[e]: v for e, v in p["edges"].items()})
                             for p in r["properties"]])
            for r in c["subgraphs"]]
    return G


def nx_content(G):
    edges = G.edges(keys=True, data=True) if G.is_multigraph() else G.edges(data=True)
    return type(G), list(G.nodes(data=True)), list(edges), G.graph


@pytest.mark.parametrize("cls", [nx.Graph, nx.DiGraph, nx.MultiGraph, nx.MultiDiGraph])
@pytest.mark.parametrize("name", CASES)
def test_networkx(name, cls, tmp_path):
    c = CASES[name]
    if c["multi"] and not cls().is_multigraph():
        pytest.skip("a simple graph holds no multi-edges")
    G = nx_graph(c, cls)
    assert_same(nx_content(round_trip(G, tmp_path, kvrb.to_networkx, create_using=cls)), nx_content(G))


def test_networkx_node_keys_and_default_class(tmp_path):
    G = nx.DiGraph()
    G.add_edge("a", "b", w=1)
    G.add_node(("tuple",)) if False else G.add_node("c")
    back = round_trip(G, tmp_path, kvrb.to_networkx)
    assert isinstance(back, nx.MultiDiGraph)
    assert list(back.nodes) == ["a", "b", "c"] and list(back.edges(data=True)) == [("a", "b", {"w": 1})]
    assert isinstance(round_trip(nx.Graph([(0, 1)]), tmp_path, kvrb.to_networkx), nx.MultiGraph)


@pytest.mark.parametrize("keys, edges, back", [
    # add_edges_from of an int array gives numpy keys: they are the indexes.
    (None, np.array([[0, 1], [1, 2]]), [0, 1, 2]),
    (None, np.array([[0, 1], [1, 2]], dtype=np.uint8), [0, 1, 2]),
    (np.array([2, 0, 1], dtype=np.int32), [(2, 0)], [2, 0, 1]),
    # Keys equal to 0 and 1 that are no integers stay what they are.
    ([False, True], [(False, True)], [False, True]),
    ([0.0, 1.0], [(0.0, 1.0)], [0.0, 1.0]),
])
@pytest.mark.parametrize("cls", [nx.Graph, nx.MultiDiGraph])
def test_networkx_numpy_and_other_number_keys(cls, keys, edges, back, tmp_path):
    G = cls()
    if keys is not None:
        G.add_nodes_from(keys)
    G.add_edges_from(edges)
    out = round_trip(G, tmp_path, kvrb.to_networkx, create_using=cls)
    assert [(type(k), k) for k in out.nodes] == [(type(k), k) for k in back]
    assert [e[:2] for e in out.edges] == [e[:2] for e in G.edges]


@pytest.mark.parametrize("value, says", [
    # A list of numbers is a vector<double> now; a list of lists has no type.
    ((1, 2), "tuple"), ([[1]], "list"), (None, "NoneType"), (2**64, "int"), (1j, "complex"), (b"x", "bytes")])
def test_networkx_values_without_a_type_are_refused_by_name(value, says, tmp_path):
    G = nx.Graph()
    G.add_node(0, good=1)
    G.add_node(1, bad=value)
    with pytest.raises(ValueError, match=f"node attribute 'bad'.*{says}"):
        kvrb.write(tmp_path / "g.kvrb", G)
    assert not (tmp_path / "g.kvrb").exists()


def test_networkx_mixed_types_are_refused_by_name(tmp_path):
    G = nx.Graph()
    G.add_edge(0, 1, w=1)
    G.add_edge(1, 2, w="heavy")
    with pytest.raises(ValueError, match="edge attribute 'w': mixes int and string"):
        kvrb.write(tmp_path / "g.kvrb", G)


# ---- igraph -----------------------------------------------------------------

def ig_graph(c, directed=True):
    g = igraph.Graph(n=c["n"], edges=c["edges"], directed=directed)
    for k, v in c["graph"].items():
        g[k] = v
    for k, v in c["nodes"].items():
        g.vs[k] = v
    for k, v in c["edge_attrs"].items():
        g.es[k] = v
    if c["subgraphs"]:
        g[kvrb._describe.SUBGRAPHS] = c["subgraphs"]
    return g


def ig_content(g):
    return (g.is_directed(), g.vcount(), g.get_edgelist(),
            {k: g[k] for k in g.attributes()},
            {k: g.vs[k] for k in g.vs.attributes()}, {k: g.es[k] for k in g.es.attributes()})


@pytest.mark.parametrize("directed", [True, False])
@pytest.mark.parametrize("name", CASES)
def test_igraph(name, directed, tmp_path):
    g = ig_graph(CASES[name], directed)
    assert_same(ig_content(round_trip(g, tmp_path, kvrb.to_igraph)), ig_content(g))


def test_igraph_attribute_without_values_is_left_out(tmp_path):
    g = igraph.Graph(n=2, edges=[(0, 1)], directed=True)
    g.vs["none"] = [None, None]
    g.es["w"] = [None]
    back = round_trip(g, tmp_path, kvrb.to_igraph)
    assert back.vs.attributes() == [] and back.es.attributes() == []


# ---- graph-tool -------------------------------------------------------------

GT_TYPES = {bool: "bool", float: "double", str: "string"}


def gt_type(values):
    if all(type(v) is int for v in values):
        return "int32_t" if all(-2**31 <= v < 2**31 for v in values) else "int64_t"
    return GT_TYPES[type(values[0])]


def gt_graph(c, directed=True):
    g = gt.Graph(directed=directed)
    g.add_vertex(c["n"])
    g.add_edge_list(np.array(c["edges"], dtype=np.int64).reshape(-1, 2))
    for k, v in c["graph"].items():
        g.gp[k] = g.new_gp(gt_type([v]), v)
    edges = sorted(g.edges(), key=lambda e: int(g.edge_index[e]))
    for maps, new, elements, attrs in ((g.vp, g.new_vp, list(g.vertices()), c["nodes"]),
                                       (g.ep, g.new_ep, edges, c["edge_attrs"])):
        for k, values in attrs.items():
            pmap = new(gt_type(values))
            for x, v in zip(elements, values):
                pmap[x] = v
            maps[k] = pmap
    if c["subgraphs"]:
        g.gp[kvrb._describe.SUBGRAPHS] = g.new_gp("python::object", c["subgraphs"])
    return g


def gt_content(g):
    edges = sorted(g.edges(), key=lambda e: int(g.edge_index[e]))
    maps = lambda m, xs: {k: (p.value_type(), [p[x] for x in xs]) for k, p in m.items()}
    return (g.is_directed(), g.num_vertices(), [(int(e.source()), int(e.target())) for e in edges],
            {k: (p.value_type(), g.gp[k]) for k, p in g.gp.items()},
            maps(g.vp, list(g.vertices())), maps(g.ep, edges))


@pytest.mark.parametrize("directed", [True, False])
@pytest.mark.parametrize("name", CASES)
def test_graph_tool(name, directed, tmp_path):
    c = CASES[name]
    if c["partial"]:
        pytest.skip("a graph-tool property map gives every element a value")
    g = gt_graph(c, directed)
    assert_same(gt_content(round_trip(g, tmp_path, kvrb.to_graph_tool)), gt_content(g))


def test_graph_tool_vector_types(tmp_path):
    g = gt.Graph()
    g.add_vertex(2)
    g.add_edge(0, 1)
    vd = g.new_vp("vector<double>")
    vd[0] = [1.5, -0.0]
    g.vp["vd"] = vd
    vs = g.new_ep("vector<string>")
    vs[g.edge(0, 1)] = ["a", "", "ü"]
    g.ep["vs"] = vs
    back = round_trip(g, tmp_path, kvrb.to_graph_tool)
    assert back.vp["vd"].value_type() == "vector<double>" and list(back.vp["vd"][0]) == [1.5, -0.0]
    assert list(back.ep["vs"][back.edge(0, 1)]) == ["a", "", "ü"]


def test_graph_tool_keeps_strings_that_are_not_utf8(tmp_path):
    # Such strings cross as str with lone surrogates, which graph-tool's
    # string maps refuse: they go into python::object maps, and back.
    odd, odd_list = "a\udcffb", ["x", "\udc80"]
    desc = d.Description(2, np.array([[0, 1]]))
    desc.add_property("s", 0, "string", node_values=["ok", odd], edge_indexes=[], edge_values=[])
    desc.add_property("v", 0, "vector<string>", node_indexes=[], node_values=[], edge_values=[odd_list])
    desc.add_property("u", 0, "string", node_values=["plain", ""], edge_values=["e"])
    desc.attributes = {"t": "x\udcfe"}
    kvrb.write(tmp_path / "a.kvrb", kvrb._build_description(desc))
    g = kvrb.to_graph_tool(kvrb.read(tmp_path / "a.kvrb"))
    assert [g.vp["s"][v] for v in g.vertices()] == ["ok", odd]
    assert list(g.ep["v"][g.edge(0, 1)]) == odd_list
    assert g.gp["t"] == "x\udcfe"
    assert g.vp["u"].value_type() == "string"
    kvrb.write(tmp_path / "b.kvrb", g)
    back = {p.name: p for p in kvrb.read(tmp_path / "b.kvrb").properties}
    assert (back["s"].type, back["s"].dense_node_values()) == ("string", ["ok", odd])
    assert (back["v"].type, back["v"].dense_edge_values()) == ("vector<string>", [odd_list])
    assert kvrb.read(tmp_path / "b.kvrb").attributes["t"] == "x\udcfe"


@pytest.mark.parametrize("convert", [kvrb.to_networkx, kvrb.to_igraph, kvrb.to_graph_tool])
def test_a_presence_record_naming_no_element_leaves_nothing_out(convert, tmp_path):
    # The reader takes the invalid handle in an attribute; in the record of
    # absent elements (as an earlier version wrote it) it names none.
    desc = d.Description(0, np.zeros((0, 2), dtype=np.uint32))
    desc.add_property("w", 0, "double", node_values=np.zeros(0), edge_indexes=[], edge_values=np.zeros(0))
    old_record = {"kvrb_absent": {"w": {"absent_nodes": [kvrb.Node(2**32 - 1)]}}}
    kvrb.write(tmp_path / "a.kvrb", kvrb._kvrb.build(0, desc.edges, [], desc.properties, old_record))
    convert(kvrb.read(tmp_path / "a.kvrb"))


# Every host type crosses a library and back; a graph property's values
# name the subgraph that each description has.
HOST_TYPES = __import__("test_write").TYPES


@pytest.mark.parametrize("convert", [kvrb.to_networkx, kvrb.to_igraph, kvrb.to_graph_tool])
@pytest.mark.parametrize("type, node_default, edge_default, node_values, edge_values", HOST_TYPES,
                         ids=[t[0] for t in HOST_TYPES])
def test_every_host_type_crosses_a_library_and_back(type, node_default, edge_default, node_values, edge_values,
                                                     convert, tmp_path):
    desc = d.Description(3, np.array([[0, 1], [1, 2]]))
    desc.subgraphs.append((1, 0, np.array([0, 1], dtype=np.uint32), np.array([0], dtype=np.uint32), {}))
    desc.add_property("p", 0, type, node_default, edge_default, np.array([0, 2], dtype=np.uint32), node_values,
                      np.array([1], dtype=np.uint32), edge_values)
    kvrb.write(tmp_path / "a.kvrb", kvrb._build_description(desc))
    first = kvrb.read(tmp_path / "a.kvrb").properties[0]
    kvrb.write(tmp_path / "b.kvrb", convert(kvrb.read(tmp_path / "a.kvrb")))
    back = {p.name: p for p in kvrb.read(tmp_path / "b.kvrb").properties}["p"]
    assert back.type == type
    for side in ("dense_node_values", "dense_edge_values"):
        assert_same(d.plain(getattr(back, side)(), type), d.plain(getattr(first, side)(), type))


def test_library_values_take_their_types_from_their_forms(tmp_path):
    G = nx.Graph()
    G.add_node(0, c=kvrb.Color(1, 2, 3, 4), at=kvrb.Coord(1.0, 2.0, 3.0), s=kvrb.Size(2.0, 2.0, 1.0),
               v=[1.5, 2], w=["a", "b"], e=[])
    G.add_node(1, e=["x"])
    G.add_edge(0, 1, at=[kvrb.Coord(0.5, 0.5, 0.0)], v=[])
    kvrb.write(tmp_path / "g.kvrb", G)
    props = {p.name: p for p in kvrb.read(tmp_path / "g.kvrb").properties}
    assert {n: p.type for n, p in props.items()} == {
        "c": "color", "at": "layout", "s": "size", "v": "vector<double>", "w": "vector<string>", "e": "vector<string>"}
    back = kvrb.to_networkx(kvrb.read(tmp_path / "g.kvrb"), create_using=nx.Graph)
    assert_same(dict(back.nodes[0]), G.nodes[0] | {"v": [1.5, 2.0]})
    assert_same(back.edges[0, 1], G.edges[0, 1])


@pytest.mark.parametrize("convert", [kvrb.to_networkx, kvrb.to_igraph, kvrb.to_graph_tool])
def test_graph_values_cross_in_their_forms(convert, tmp_path):
    G = nx.MultiDiGraph()
    G.add_edges_from([(0, 1), (1, 2), (2, 0)])
    G.graph["kvrb_subgraphs"] = [{"id": 1, "nodes": [0, 1], "edges": [(0, 1, 0)]}]
    G.nodes[0]["g"] = kvrb.GraphRef(1)
    G.nodes[1]["g"] = kvrb.GraphRef(None)
    G.edges[1, 2, 0]["g"] = [kvrb.Edge(0), kvrb.Edge(2)]
    kvrb.write(tmp_path / "a.kvrb", G)
    first = kvrb.read(tmp_path / "a.kvrb")
    p = first.properties[0]
    assert (p.type, p.dense_node_values()[:2], p.edge_values[0].tolist()) == ("graph", [1, None], [0, 2])
    kvrb.write(tmp_path / "b.kvrb", convert(first))
    back = kvrb.read(tmp_path / "b.kvrb").properties[0]
    assert (back.type, back.dense_node_values()) == ("graph", p.dense_node_values())
    assert [v.tolist() for v in back.dense_edge_values()] == [v.tolist() for v in p.dense_edge_values()]
    if convert is not kvrb.to_graph_tool:  # whose maps give every element a value
        assert (tmp_path / "b.kvrb").read_bytes() == (tmp_path / "a.kvrb").read_bytes()


# Graph attributes that are lists of anything but nodes or edges are kept in
# the host's nested sets; a nested name of ours stays the user's.
LIST_ATTRIBUTES = {
    "names": ["Evelyn Jefferson", "Laura Mandeville"], "empty": [], "mixed": [1, "x", 2.5, True],
    "nested": [[1, [2]], {"a": [3]}], "ours": {"kvrb.list": True, "0": "not a list"},
}


@pytest.mark.parametrize("convert", [kvrb.to_networkx, kvrb.to_igraph, kvrb.to_graph_tool])
def test_list_graph_attributes_cross_a_library_and_back(convert, tmp_path):
    G = nx.Graph(**LIST_ATTRIBUTES)
    G.add_edge(0, 1)
    kvrb.write(tmp_path / "a.kvrb", G)
    h = kvrb.read(tmp_path / "a.kvrb")
    assert kvrb.to_networkx(h).graph == LIST_ATTRIBUTES
    kvrb.write(tmp_path / "b.kvrb", convert(h))
    assert (tmp_path / "b.kvrb").read_bytes() == (tmp_path / "a.kvrb").read_bytes()


def test_networkx_collection_graph_with_list_attributes(tmp_path):
    G = nx.davis_southern_women_graph()
    kvrb.write(tmp_path / "a.kvrb", G)
    back = kvrb.to_networkx(kvrb.read(tmp_path / "a.kvrb"), create_using=nx.Graph)
    assert back.graph == G.graph and dict(back.nodes(data=True)) == dict(G.nodes(data=True))


@pytest.mark.parametrize("value, says", [
    ([1, "a"], "list"), ([[1.0]], "list"), ((1, 2, 3, 4), "tuple"), ({"a": 1}, "dict")])
def test_lists_and_tuples_of_no_form_are_refused_by_name(value, says, tmp_path):
    G = nx.Graph()
    G.add_node(0, bad=value)
    with pytest.raises(ValueError, match=f"node attribute 'bad'.*{says}"):
        kvrb.write(tmp_path / "g.kvrb", G)


@pytest.mark.parametrize("type, values, back", [
    ("vector<int32_t>", [[1, -2], []], [[1.0, -2.0], []]),
    ("vector<int64_t>", [[2**53], [0]], [[float(2**53)], [0.0]]),
    ("vector<bool>", [[True, False], [True]], [[1.0, 0.0], [1.0]]),
])
def test_graph_tool_integer_vectors_are_vectors_of_doubles(type, values, back, tmp_path):
    g = gt.Graph()
    g.add_vertex(2)
    pmap = g.new_vp(type)
    for v, x in zip(g.vertices(), values):
        pmap[v] = x
    g.vp["v"] = pmap
    kvrb.write(tmp_path / "g.kvrb", g)
    p = kvrb.read(tmp_path / "g.kvrb").properties[0]
    assert p.type == "vector<double>" and d.plain(p.dense_node_values()) == back


def test_graph_tool_integers_a_double_cannot_hold_are_refused(tmp_path):
    g = gt.Graph()
    g.add_vertex(1)
    g.vp["v"] = g.new_vp("vector<int64_t>", vals=[[2**53 + 1]])
    with pytest.raises(ValueError, match="vertex property 'v': .*past 2\\*\\*53"):
        kvrb.write(tmp_path / "g.kvrb", g)


@pytest.mark.parametrize("convert", [kvrb.to_networkx, kvrb.to_igraph, kvrb.to_graph_tool])
def test_a_deep_hierarchy_lists_its_members_as_runs(convert, tmp_path):
    # Each of 200 nested subgraphs holds every node below it: the records
    # are views over a run each, and the file comes back the same.
    n = 200
    desc = d.Description(n, np.stack([np.arange(n - 1), np.arange(1, n)], axis=1))
    for k in range(1, n):
        desc.subgraphs.append((k, k - 1, np.arange(k, n, dtype=np.uint32), np.arange(k, n - 1, dtype=np.uint32), {}))
    kvrb.write(tmp_path / "a.kvrb", kvrb._build_description(desc))
    g = convert(kvrb.read(tmp_path / "a.kvrb"))
    records = (g.graph if convert is kvrb.to_networkx else g.gp if convert is kvrb.to_graph_tool else g)["kvrb_subgraphs"]
    assert all(len(r["nodes"].runs) == 1 for r in records)
    kvrb.write(tmp_path / "b.kvrb", g)
    assert (tmp_path / "b.kvrb").read_bytes() == (tmp_path / "a.kvrb").read_bytes()


def test_members_are_a_sequence_of_names():
    m = d.Members(np.array([[5, 2], [0, 3]], dtype=np.uint32), list("abcdefg"))
    assert (len(m), list(m), m[0], m[2], m[-1], m[1:4]) == (5, list("fgabc"), "f", "a", "c", list("gab"))
    assert m == list("fgabc") and m == tuple("fgabc") and m != list("abc")
    assert m.indexes().tolist() == [5, 6, 0, 1, 2]
    with pytest.raises(IndexError):
        m[5]


def test_a_record_naming_a_node_no_longer_in_the_graph_is_refused(tmp_path):
    G = nx.Graph()
    G.add_edges_from([("a", "b"), ("b", "c")])
    G.graph["kvrb_subgraphs"] = [{"id": 1, "nodes": ["a", "b"], "edges": [("a", "b")]}]
    kvrb.write(tmp_path / "a.kvrb", G)
    back = kvrb.to_networkx(kvrb.read(tmp_path / "a.kvrb"), create_using=nx.Graph)
    back.remove_node("a")
    with pytest.raises(ValueError, match="no node 'a'"):
        kvrb.write(tmp_path / "b.kvrb", back)
