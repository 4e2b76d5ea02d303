#!/usr/bin/env python3
"""GML through kvrb reads in networkx, igraph and graph-tool as their own.

    gml_peers.py KVRB

Each fixture is a GML file a peer writes itself. kvrb reads it, writes it to
.kvrb, and writes that back as GML. The peer then reads our GML and its own
file, and must see the same graph: the same nodes and edges in the same
order, the same attributes with the same values and Python types. Strings
stay within what every peer decodes: igraph leaves &#N; as written and
graph-tool every entity, so their fixtures keep to ASCII without & and ".
A peer that is not installed is skipped; with none of them the script exits
77, a skip for CTest.
"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_roundtrip import PEERS, check, failures  # noqa: E402  the GraphML peers' own


def through_kvrb(tool, src, work, name):
    mid, out = os.path.join(work, name + ".kvrb"), os.path.join(work, name + ".back.gml")
    subprocess.run([tool, "-q", "convert", src, mid], check=True)
    subprocess.run([tool, "-q", "convert", mid, out], check=True)
    with open(out, "rb") as f:
        check(all(b < 0x80 for b in f.read()), f"{name}: our GML is 7-bit ASCII")
    return out


def typed(v):
    """A value with its type, NaN told apart by its text."""
    if isinstance(v, float):
        return ("float", "nan" if math.isnan(v) else repr(v))
    if isinstance(v, dict):
        return ("dict", sorted((k, typed(x)) for k, x in v.items()))
    if hasattr(v, "__len__") and not isinstance(v, (str, bytes)):
        return (type(v).__name__, [typed(x) for x in v])
    return (type(v).__name__, repr(v))


def networkx_form(v):
    """What networkx's own file loses, taken off both sides: it writes
    integers past 32 bits as strings (ours stay integers), and the host holds
    lists of numbers as doubles (docs/gml.md)."""
    if isinstance(v, str) and v.lstrip("-").isdigit() and not -2**31 <= int(v) < 2**31:
        return int(v)
    if isinstance(v, dict):
        return {k: networkx_form(x) for k, x in v.items()}
    if isinstance(v, list):
        return [float(x) if isinstance(x, int) else networkx_form(x) for x in v]
    if isinstance(v, tuple):
        return tuple(networkx_form(x) for x in v)
    return v


def networkx_cases(nx, work, tool):
    g = nx.Graph(name="lesmis", meta={"year": 1862, "tags": ["a", "b"]}, big=2**40)
    g.add_node("Myriel", score=1.5, count=3, text='caf\u00e9 "au" & lait', tags=[1, 2], pos={"x": 1.0, "y": -2.5})
    g.add_node("Napoleon", score=-0.0, count=2**40, text="", tags=[7], flag=True)
    g.add_node(3, score=float("inf"))
    g.add_edge("Myriel", "Napoleon", weight=0.1)
    g.add_edge("Napoleon", 3)
    d = nx.DiGraph()
    d.add_edge("a", "b", w=1)
    d.add_edge("b", "a", w=2)
    m = nx.MultiGraph()
    m.add_edge(0, 1, key=0, w=1.0)
    m.add_edge(0, 1, key=1, w=2.0)
    m.add_edge(1, 1, key=0)
    for name, graph in (("nx-graph", g), ("nx-digraph", d), ("nx-multigraph", m)):
        theirs = os.path.join(work, name + ".gml")
        nx.write_gml(graph, theirs)
        ours = through_kvrb(tool, theirs, work, name)
        a, b = nx.read_gml(theirs), nx.read_gml(ours)
        check(type(a) is type(b), f"{name}: {type(b).__name__}, not {type(a).__name__}")
        f = networkx_form
        check(typed(f(a.graph)) == typed(f(b.graph)), f"{name}: graph {b.graph}, not {a.graph}")
        check(list(a.nodes) == list(b.nodes), f"{name}: nodes {list(b.nodes)}, not {list(a.nodes)}")
        for n in a.nodes:
            check(typed(f(dict(a.nodes[n]))) == typed(f(dict(b.nodes[n]))),
                  f"{name}: node {n} {b.nodes[n]}, not {a.nodes[n]}")
        ea = list(a.edges(data=True, **({"keys": True} if a.is_multigraph() else {})))
        eb = list(b.edges(data=True, **({"keys": True} if b.is_multigraph() else {})))
        check(typed(f(ea)) == typed(f(eb)), f"{name}: edges {eb}, not {ea}")


def igraph_cases(ig, work, tool):
    g = ig.Graph([(0, 1), (1, 2), (2, 0), (2, 2)], directed=True)
    g["name"] = "triangle"
    g["big"] = 2**40
    g.vs["name"] = ["a", "b c", "d<e>"]
    g.vs["score"] = [1.5, float("nan"), -3.0]
    g.vs["count"] = [1, 2, 2**40]
    g.es["weight"] = [0.5, 1.0, 2.0, 3.25]
    h = ig.Graph([(0, 1), (1, 2)])
    h.vs["label"] = ["x", "y", "z"]
    for name, graph in (("ig-directed", g), ("ig-undirected", h)):
        theirs = os.path.join(work, name + ".gml")
        graph.write_gml(theirs)
        ours = through_kvrb(tool, theirs, work, name)
        a, b = ig.Graph.Read_GML(theirs), ig.Graph.Read_GML(ours)
        check(a.is_directed() == b.is_directed(), f"{name}: directed {b.is_directed()}")
        check(a.get_edgelist() == b.get_edgelist(), f"{name}: edges {b.get_edgelist()}, not {a.get_edgelist()}")
        for what, x, y in (("graph", {k: a[k] for k in a.attributes()}, {k: b[k] for k in b.attributes()}),
                           ("nodes", [v.attributes() for v in a.vs], [v.attributes() for v in b.vs]),
                           ("edges", [e.attributes() for e in a.es], [e.attributes() for e in b.es])):
            check(typed(x) == typed(y), f"{name}: {what} {y}, not {x}")


def graph_tool_cases(gt, work, tool):
    g = gt.Graph(directed=False)
    g.add_vertex(3)
    for s, t in ((0, 1), (1, 2), (0, 2)):
        g.add_edge(s, t)
    for key, kind, values in (("name", "string", ["a", "b", "c"]), ("score", "double", [1.5, -2.0, 0.25]),
                              ("count", "int64_t", [1, 2, 2**40])):
        p = g.new_vp(kind)
        for v, x in zip(g.vertices(), values):
            p[v] = x
        g.vp[key] = p
    w = g.new_ep("double")
    for e, x in zip(g.edges(), (0.5, 1.0, 2.0)):
        w[e] = x
    g.ep["weight"] = w
    theirs = os.path.join(work, "gt.gml")
    g.save(theirs, fmt="gml")
    ours = through_kvrb(tool, theirs, work, "gt")
    a, b = gt.load_graph(theirs, fmt="gml"), gt.load_graph(ours, fmt="gml")

    def described(h):
        return {
            "directed": h.is_directed(),
            "edges": [(int(e.source()), int(e.target())) for e in h.edges()],
            "vp": {k: (h.vp[k].value_type(), [typed(h.vp[k][v]) for v in h.vertices()]) for k in h.vp.keys()},
            "ep": {k: (h.ep[k].value_type(), [typed(h.ep[k][e]) for e in h.edges()]) for k in h.ep.keys()},
            "gp": {k: typed(h.gp[k]) for k in h.gp.keys()},
        }

    da, db = described(a), described(b)
    check(da == db, f"gt: {db}, not {da}")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not PEERS:
        print("no peer is installed", file=sys.stderr)
        return 77
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        if "networkx" in PEERS:
            networkx_cases(PEERS["networkx"], work, tool)
        if "igraph" in PEERS:
            igraph_cases(PEERS["igraph"], work, tool)
        if "graph_tool" in PEERS:
            graph_tool_cases(PEERS["graph_tool"], work, tool)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
