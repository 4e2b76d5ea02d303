#!/usr/bin/env python3
"""networkx reads what kvrb writes as the graph it started from.

    networkx_check.py KVRB SAMPLE_GRAPHML

A graph made by networkx goes GraphML -> .kvrb -> GraphML through kvrb, and
networkx must read back the same nodes, edges and data (taking key defaults
for data an element does not carry, as GraphML means them). The bundled
sample, whose groups are nested graphs, must come back as networkx reads it. Exits 77, a skip for CTest, without networkx.
"""
import os
import subprocess
import sys
import tempfile

try:
    import networkx as nx
except ImportError:
    print("networkx is not installed: skipped")
    sys.exit(77)

OURS = {"kvrb.subgraphs", "graphml.subgraph"}
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def kvrb(tool, *args):
    subprocess.run([tool, "-q", *args], check=True)


def through_kvrb(tool, src, work, name):
    mid, out = os.path.join(work, name + ".kvrb"), os.path.join(work, name + ".graphml")
    kvrb(tool, "convert", src, mid)
    kvrb(tool, "convert", mid, out)
    return nx.read_graphml(out)


def with_defaults(data, defaults):
    full = dict(defaults)
    full.update(data)
    return {k: v for k, v in full.items() if k not in OURS}


def same_data(what, orig, back, defaults):
    full = with_defaults(back, defaults)
    for k, v in orig.items():
        check(full.get(k) == v, f"{what}: {k} is {full.get(k)!r}, was {v!r}")
    for k in back:
        check(k in orig or k in OURS, f"{what}: {k} is new")


def made_by_networkx(tool, work):
    g = nx.Graph(name="made by networkx", version=3, ratio=0.5, final=True)
    g.add_node("a", label="first", size=3, score=1.25, seen=True)
    g.add_node("b", label="séance <&>", size=0, seen=False)
    g.add_node("c")
    g.add_node("d", score=-2.5)
    g.add_edge("a", "b", weight=2.5, kind="strong")
    g.add_edge("b", "c", weight=0.0)
    g.add_edge("c", "a", kind="weak")
    g.add_edge("d", "d", weight=1e-300)
    src = os.path.join(work, "nx.graphml")
    nx.write_graphml(g, src)
    back = through_kvrb(tool, src, work, "nx")
    check(not back.is_directed(), "an undirected graph stays undirected")
    check(list(back.nodes()) == list(g.nodes()), f"nodes {list(back.nodes())}")
    check({frozenset(e) for e in back.edges()} == {frozenset(e) for e in g.edges()}, f"edges {list(back.edges())}")
    for n, data in g.nodes(data=True):
        same_data(f"node {n}", data, back.nodes[n], back.graph.get("node_default", {}))
    for u, v, data in g.edges(data=True):
        same_data(f"edge {u}-{v}", data, back.edges[u, v], back.graph.get("edge_default", {}))
    for k, v in g.graph.items():
        check(back.graph.get(k) == v, f"graph {k} is {back.graph.get(k)!r}, was {v!r}")


def the_sample(tool, sample, work):
    # Its groups are nested graphs and come back nested: networkx, which
    # reads only the top level of a nested graph, sees what it sees in the
    # sample itself.
    back = through_kvrb(tool, sample, work, "sample")
    ref = nx.read_graphml(sample)
    check(list(back.nodes(data=True)) == list(ref.nodes(data=True)), "the sample's nodes")
    check(sorted(map(sorted, back.edges())) == sorted(map(sorted, ref.edges())), "the sample's edges")
    check(back.graph.get("name") == "Les Miserables", "the graph's name")


def main():
    tool, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        made_by_networkx(tool, work)
        the_sample(tool, sample, work)
    for f in failures:
        print("FAIL:", f)
    print(f"networkx check: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
