"""networkx and kvrb reading each other's JSON, value by value.

Usage: peer_json.py KVRB
Each graph goes networkx -> JSON -> kvrb convert -> .kvrb -> kvrb convert
-> JSON -> networkx, by node_link_data / node_link_graph and by
cytoscape_data / cytoscape_graph, and must come back as networkx's own
round trip gives it: the same nodes in order, edges, keys and attributes.
Exit 77 (skip) without networkx.
"""

import json
import os
import subprocess
import sys
import tempfile

try:
    import networkx as nx
    from networkx.readwrite import json_graph
except ImportError:
    sys.exit(77)


def graphs():
    g = nx.Graph(name="plain", meta={"k": 1, "nested": {"s": "t"}})
    g.add_node("a", label="A", size=2.5, tags=["x", "y"], flag=True, big=2**40)
    g.add_node("b", label="B")
    g.add_node("c")  # no attributes at all
    g.add_edge("a", "b", weight=0.5)
    g.add_edge("b", "c", weight=1.0, kind="strong")
    yield "undirected, named nodes", g

    d = nx.DiGraph()
    d.add_nodes_from([(10, {"v": [1.5, 2.0]}), (5, {}), (7, {"v": []})])
    d.add_edge(10, 5, w=-3)
    d.add_edge(5, 7)
    d.add_edge(7, 7, w=4)
    yield "directed, integer ids in no order, a loop", d

    m = nx.MultiDiGraph()
    m.add_edge(0, 1, key=0, w=1.0)
    m.add_edge(0, 1, key=1, w=2.0)
    m.add_edge(1, 2, key=7)
    yield "multigraph with keys", m

    u = nx.MultiGraph()
    u.add_edge(0, 1)
    u.add_edge(0, 1)
    yield "undirected multigraph, networkx's keys", u


def canon(g):
    """What is compared: flags, nodes in order with attributes, edges in order."""
    edges = list(g.edges(keys=True, data=True) if g.is_multigraph() else g.edges(data=True))
    return {"directed": g.is_directed(), "multigraph": g.is_multigraph(), "graph": g.graph,
            "nodes": list(g.nodes(data=True)), "edges": edges}


def main():
    kvrb = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as d:
        def through(doc, to):
            src, mid, dst = (os.path.join(d, n) for n in ("in.json", "mid.kvrb", "out.json"))
            with open(src, "w") as f:
                json.dump(doc, f)
            subprocess.run([kvrb, "convert", "-q", src, mid], check=True)
            subprocess.run([kvrb, "convert", "-q", mid, dst, "--to", to], check=True)
            with open(dst) as f:
                return json.load(f)

        for what, g in graphs():
            for name, write, read, to in (
                    ("node-link", json_graph.node_link_data, json_graph.node_link_graph, "node-link"),
                    ("cytoscape", json_graph.cytoscape_data, json_graph.cytoscape_graph, "cytoscape")):
                if name == "cytoscape" and (g.is_multigraph() or not all(isinstance(n, str) for n in g)):
                    # networkx's cytoscape_data names an edge's ends by the
                    # node keys, not the elements' ids, which differ for
                    # other keys than strings; and writes no edge keys.
                    continue
                doc = write(g)
                expected = canon(read(json.loads(json.dumps(doc))))
                try:
                    got = canon(read(through(doc, to)))
                except subprocess.CalledProcessError as e:
                    print(f"FAIL {what} / {name}: kvrb failed ({e})")
                    failures += 1
                    continue
                if got != expected:
                    print(f"FAIL {what} / {name}:\n  networkx: {expected}\n  via kvrb: {got}")
                    failures += 1
                else:
                    print(f"ok   {what} / {name}")
        # d3 v3's form (ends by position, nodes named) read as networkx
        # reads our node-link: the ends are the named nodes.
        d3 = {"nodes": [{"name": "Myriel", "group": 1}, {"name": "Napoleon", "group": 1},
                        {"name": "Mlle.Baptistine", "group": 8}],
              "links": [{"source": 1, "target": 0, "value": 1}, {"source": 2, "target": 0, "value": 8}]}
        g = json_graph.node_link_graph(through(d3, "node-link"))
        got = {(frozenset((g.nodes[u]["name"], g.nodes[v]["name"])), w) for u, v, w in g.edges(data="value")}
        if got != {(frozenset(("Napoleon", "Myriel")), 1), (frozenset(("Mlle.Baptistine", "Myriel")), 8)} \
                or g.is_directed():
            print(f"FAIL d3 by position: {got}, directed {g.is_directed()}")
            failures += 1
        else:
            print("ok   d3 by position / node-link")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
