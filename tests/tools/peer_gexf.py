"""networkx reads the GEXF kvrb writes as it reads its own file of the same
graph, and kvrb reads networkx's GEXF (1.2 with viz): each fixture is
written by networkx, converted to .kvrb and back to GEXF by kvrb, and both
documents are read by networkx and compared value by value.

Usage: peer_gexf.py KVRB_TOOL
Exit 77 (skip) without networkx.
"""
import os
import subprocess
import sys
import tempfile

try:
    import networkx as nx
except ImportError:
    sys.exit(77)


def undirected():
    g = nx.Graph(name="lesmis-like")
    g.add_node("a", label="Alpha", w=1.5, n=3, ok=True, s="x y",
               viz={"color": {"r": 10, "g": 20, "b": 30, "a": 0.6},
                    "position": {"x": 1.0, "y": -2.5, "z": 0.0}, "size": 3.0})
    g.add_node("b", w=-0.25, n=-7, ok=False, s="ü & <tag>")
    g.add_node("c", viz={"color": {"r": 255, "g": 0, "b": 0, "a": 1.0}})
    g.add_edge("a", "b", weight=2.5, kind_of="strong")
    g.add_edge("b", "c", weight=1.0)
    return g


def directed_multi():
    g = nx.MultiDiGraph()
    g.add_nodes_from([(0, {"x": 0.5}), (1, {"x": float("inf")}), (2, {})])
    g.add_edge(0, 1, key="e0", weight=3.0)
    g.add_edge(0, 1, key="e1", weight=4.0, label="second")
    g.add_edge(2, 2, key="loop")
    return g


def grouped():
    g = nx.DiGraph()
    g.add_node("top", label="Top")
    g.add_node("mid", pid="top")
    g.add_node("leaf", pid="mid", w=2.0)
    g.add_node("other", w=1.0)
    g.add_edge("leaf", "other")
    g.add_edge("mid", "leaf")
    return g


def main():
    kvrb = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in (("undirected", undirected), ("directed multigraph", directed_multi),
                           ("groups by pid", grouped)):
            theirs = os.path.join(tmp, name.replace(" ", "_") + ".gexf")
            nx.write_gexf(make(), theirs)
            mid = theirs + ".kvrb"
            ours = theirs + ".ours.gexf"
            for src, dst in ((theirs, mid), (mid, ours)):
                r = subprocess.run([kvrb, "convert", src, dst], capture_output=True, text=True)
                if r.returncode != 0:
                    failures.append(f"{name}: kvrb convert {os.path.basename(src)}: {r.stderr}")
                    break
            else:
                a, b = nx.read_gexf(theirs), nx.read_gexf(ours)
                if type(a) is not type(b):
                    failures.append(f"{name}: {type(a).__name__} became {type(b).__name__}")
                elif not nx.utils.graphs_equal(a, b):
                    failures.append(f"{name}: nodes {list(a.nodes(data=True))} != {list(b.nodes(data=True))}, "
                                    f"edges {list(a.edges(data=True))} != {list(b.edges(data=True))}, "
                                    f"graph {a.graph} != {b.graph}")
                else:
                    for n in a.nodes:
                        for k, v in a.nodes[n].items():
                            if type(v) is not type(b.nodes[n][k]):
                                failures.append(f"{name}: node {n} {k}: {type(v).__name__} became "
                                                f"{type(b.nodes[n][k]).__name__}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
