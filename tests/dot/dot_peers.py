#!/usr/bin/env python3
"""DOT through kvrb, held against Graphviz and networkx.

    dot_peers.py KVRB

- Round trips: each fixture DOT -> .kvrb -> DOT -> .kvrb gives the same
  .kvrb bytes, and the second DOT is the first read and written again.
- Graphviz: `dot -Tsvg` draws our DOT with one cluster per subgraph named
  cluster_*, every node and every edge (counted in the SVG); `gc -n -e`
  counts the same nodes and edges.
- networkx (read_dot through pydot): our DOT reads as the same nodes,
  edges and attributes as the source; networkx's write_dot output reads as
  the graph networkx wrote.

A missing peer is skipped; with Graphviz missing too the script exits 77,
a skip for CTest.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def kvrb(tool, *args):
    return subprocess.run([tool, "-q", *args], check=True, capture_output=True, text=True).stdout


FIXTURES = {
    "plain": 'digraph G { node [shape=box]; a [label="A"]; a -> b [weight=2]; b -> c -> a; d }\n',
    "undirected strict": "strict graph { a -- b [key=k]; b -- c; c:p -- d:q:n; rankdir=LR }\n",
    "clusters": (
        "digraph {\n  subgraph cluster_a { label=\"A\"; x -> y; subgraph cluster_b { label=\"B\"; z } }\n"
        "  subgraph cluster_c { w; x } y -> w; z -> x [color=red];\n}\n"
    ),
    "named subgraphs and defaults": (
        "digraph { edge [color=blue]; subgraph s { node [fillcolor=\"#ff000080\", style=filled]; a -> b } "
        "c -> a; subgraph s { d } }\n"
    ),
    "strings": (
        "digraph \"g 1\" { \"a \\\"q\\\"\" -> <<b>html</b>>; n [label=\"l\\nm\" + \"o\", tooltip=\"x\\\\y\"] }\n"
    ),
}


def read_dot(path):
    """networkx's read_dot without the node named "\\n" that pydot 1.4 makes
    of a line end between statements (in networkx's own output too)."""
    from networkx.drawing.nx_pydot import read_dot as nx_read_dot
    g = nx_read_dot(path)
    if "\\n" in g:
        g.remove_node("\\n")
    return g


def svg_counts(svg):
    return {k: len(re.findall(r'<g id="[^"]*" class="%s"' % k, svg)) for k in ("cluster", "node", "edge")}


def main():
    tool = sys.argv[1]
    dot, gc = shutil.which("dot"), shutil.which("gc")
    try:
        import networkx as nx
        from networkx.drawing.nx_pydot import write_dot
    except ImportError:
        nx = None
    if dot is None and nx is None:
        print("neither Graphviz nor networkx with pydot: skipped")
        return 77
    work = tempfile.mkdtemp()
    for name, text in FIXTURES.items():
        base = os.path.join(work, name.replace(" ", "_"))
        src, a, out, b, again = base + ".dot", base + ".kvrb", base + ".ours.dot", base + ".back.kvrb", base + ".again.dot"
        with open(src, "w") as f:
            f.write(text)
        kvrb(tool, "convert", src, a)
        kvrb(tool, "convert", a, out)
        kvrb(tool, "convert", out, b)
        kvrb(tool, "convert", b, again)
        with open(a, "rb") as f1, open(b, "rb") as f2:
            check(f1.read() == f2.read(), name + ": .kvrb -> DOT -> .kvrb changed the file")
        with open(out) as f1, open(again) as f2:
            check(f1.read() == f2.read(), name + ": our DOT read and written again differs")
        h = json.loads(kvrb(tool, "info", "--json", a))
        nodes, edges = h["nodes"], h["edges"]
        if dot is not None:
            svg = subprocess.run([dot, "-Tsvg", out], check=True, capture_output=True, text=True).stdout
            counts = svg_counts(svg)
            # A subgraph reopened for its edges is one cluster.
            names = set(re.findall(r"subgraph (cluster_\w+)", open(out).read()))
            check(counts == {"cluster": len(names), "node": nodes, "edge": edges},
                  "%s: dot -Tsvg drew %s, expected %d clusters, %d nodes, %d edges" % (name, counts, len(names), nodes, edges))
        if gc is not None:
            line = subprocess.run([gc, "-n", "-e", out], check=True, capture_output=True, text=True).stdout.split()
            check(line[:2] == [str(nodes), str(edges)], "%s: gc counts %s" % (name, line[:2]))
        if nx is not None:
            try:
                theirs = read_dot(src)
            except Exception:
                continue  # pydot's parser does not take every document libcgraph takes
            ours = read_dot(out)
            # pydot takes a port for part of the node's name (a:p).
            bare = lambda n: n if n.startswith('"') else n.split(":")[0]
            # pydot leaves out what a subgraph holds where we write it at the top.
            check(set(map(bare, theirs.nodes)) <= set(ours.nodes), name + ": networkx reads other nodes")
            check(set((bare(u), bare(v)) for u, v, *_ in theirs.edges) <= set((u, v) for u, v, *_ in ours.edges),
                  name + ": networkx reads other edges")
            for n in ours.nodes:
                if n not in theirs.nodes:
                    continue
                got = {k: v for k, v in ours.nodes[n].items() if v not in ('""', "")}
                # pydot keeps a value's quotes as the document has them.
                got = {k: v.strip('"') for k, v in got.items()}
                want = {k: v.strip('"') for k, v in theirs.nodes[n].items() if v not in ('""', "")}
                for k, v in want.items():
                    check(got.get(k) == v, "%s: node %s attribute %s: %r, not %r" % (name, n, k, got.get(k), v))
    if nx is not None:
        g = nx.MultiDiGraph(name="nx")
        g.add_node("a", color="red", label="A b")
        g.add_edge("a", "b", weight="1.5")
        g.add_edge("a", "b", weight="2")
        g.add_edge("b", "c")
        src = os.path.join(work, "nx.dot")
        write_dot(g, src)
        mid, out = src + ".kvrb", src + ".ours.dot"
        kvrb(tool, "convert", src, mid)
        kvrb(tool, "convert", mid, out)
        back = read_dot(out)
        check(sorted(back.nodes) == sorted(g.nodes), "networkx's DOT: other nodes %s" % sorted(back.nodes))
        check(back.number_of_edges() == 3, "networkx's DOT: %d edges" % back.number_of_edges())
        check(back.nodes["a"].get("color") == "red", "networkx's DOT: node a's color %r" % back.nodes["a"].get("color"))
        check(sorted(d.get("weight") for *_, d in back.edges(data=True) if "weight" in d) == ["1.5", "2"],
              "networkx's DOT: weights")
    shutil.rmtree(work)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
