"""CSV tables between kvrb and the peers, compared value by value.

Usage: peer_csv.py KVRB TMPDIR (a folder of its own is made in it)

pandas writes a node and an edge table (networkx's les Misérables with
awkward values added: text with commas, quotes and line ends, missing
values, NaN, -0.0, a self loop, a repeated edge, a node no edge uses); kvrb
reads them to .kvrb and writes them back as tables; pandas, networkx and
igraph read those, and every value must be the one they wrote. The .kvrb
read from our own tables, plain or gzip-compressed, is the same, byte for
byte. Exit 77 (skip) when
pandas or networkx is missing.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import networkx as nx
    import pandas as pd
except ImportError:
    sys.exit(77)


def kvrb(tool, *args):
    r = subprocess.run([tool, "-q", *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("kvrb %s failed: %s" % (" ".join(args), r.stderr))


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))
    return a == b


def untyped(df):
    """Column names without their :type, as a Neo4j-style importer reads them."""
    return df.rename(columns=lambda c: c.rsplit(":", 1)[0] if ":" in c else c)


def main():
    tool = sys.argv[1]
    os.makedirs(sys.argv[2], exist_ok=True)
    tmp = tempfile.mkdtemp(dir=sys.argv[2])
    try:
        return compare(tool, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def compare(tool, tmp):
    g = nx.les_miserables_graph()
    edges = nx.to_pandas_edgelist(g)
    edges = pd.concat([edges, pd.DataFrame({"source": ["Myriel", "Myriel"], "target": ["Myriel", "Napoleon"],
                                            "weight": [3, 1]})], ignore_index=True)
    edges["note"] = ["a, \"b\"\nc" if i % 7 == 0 else ("" if i % 5 == 0 else "e%d" % i) for i in range(len(edges))]
    edges.loc[edges.index % 5 == 0, "note"] = None
    edges["score"] = [float("nan") if i % 11 == 0 else (-0.0 if i % 13 == 0 else i / 4) for i in range(len(edges))]
    nodes = pd.DataFrame({"id": list(g.nodes) + ["Lonely"]})
    nodes["group"] = [i % 4 for i in range(len(nodes))]
    nodes["main"] = [i % 3 == 0 for i in range(len(nodes))]
    src = os.path.join(tmp, "src")
    os.makedirs(src, exist_ok=True)
    edges.to_csv(os.path.join(src, "edges.csv"), index=False)
    nodes.to_csv(os.path.join(src, "nodes.csv"), index=False)

    first = os.path.join(tmp, "first.kvrb")
    kvrb(tool, "convert", os.path.join(src, "edges.csv"), first)
    out = os.path.join(tmp, "out")
    os.makedirs(out, exist_ok=True)
    kvrb(tool, "convert", first, os.path.join(out, "edges.csv"))
    again = os.path.join(tmp, "again.kvrb")
    kvrb(tool, "convert", out, again)
    with open(first, "rb") as a, open(again, "rb") as b:
        if a.read() != b.read():
            raise SystemExit("our tables did not read back to the same .kvrb")
    # Compressed, each table by its own name, and back the same.
    gz = os.path.join(tmp, "gz")
    os.makedirs(gz)
    kvrb(tool, "convert", first, os.path.join(gz, "edges.csv.gz"))
    if sorted(os.listdir(gz)) != ["edges.csv.gz", "nodes.csv.gz", "subgraphs.csv.gz"]:
        raise SystemExit("compressed tables: %s" % os.listdir(gz))
    with open(os.path.join(gz, "nodes.csv.gz"), "rb") as f:
        if f.read(2) != b"\x1f\x8b":
            raise SystemExit("nodes.csv.gz is not gzip")
    kvrb(tool, "convert", os.path.join(gz, "edges.csv.gz"), again)
    with open(first, "rb") as a, open(again, "rb") as b:
        if a.read() != b.read():
            raise SystemExit("our compressed tables did not read back to the same .kvrb")

    # pandas: every value as it wrote it; no value where it wrote none.
    e2 = untyped(pd.read_csv(os.path.join(out, "edges.csv"), keep_default_na=False, na_values=[""]))
    n2 = untyped(pd.read_csv(os.path.join(out, "nodes.csv"), keep_default_na=False, na_values=[""]))
    failures = []
    if list(e2["source"]) != list(edges["source"]) or list(e2["target"]) != list(edges["target"]):
        failures.append("edge ends")
    for col in ("weight", "score", "note"):
        for i, (a, b) in enumerate(zip(edges[col], e2[col])):
            a = None if (a is None or (isinstance(a, float) and math.isnan(a) and col == "note")) else a
            b = None if (isinstance(b, float) and math.isnan(b) and col != "score") else b
            if col == "score" and (a is None or b is None):
                ok = a is None and b is None
            else:
                ok = same(float(a), float(b)) if col != "note" and a is not None and b is not None else a == b
            if not ok:
                failures.append("%s of edge %d: wrote %r, read %r" % (col, i, a, b))
                break
    if list(n2["id"]) != list(nodes["id"]) or list(n2["group"]) != list(nodes["group"]) or \
            list(n2["main"]) != list(nodes["main"]):
        failures.append("node table")

    # networkx: the graph from our edge table has the edges and weights.
    h = nx.from_pandas_edgelist(e2, "source", "target", edge_attr="weight", create_using=nx.MultiDiGraph)
    if sorted((u, v, d["weight"]) for u, v, d in h.edges(data=True)) != \
            sorted(zip(edges["source"], edges["target"], edges["weight"])):
        failures.append("networkx's edges")

    # igraph, where it is there: from the same DataFrames.
    try:
        import igraph
        ig = igraph.Graph.DataFrame(e2[["source", "target", "weight"]], directed=True, vertices=n2[["id", "group"]],
                                    use_vids=False)
        if ig.vcount() != len(nodes) or ig.ecount() != len(edges) or list(ig.es["weight"]) != list(edges["weight"]):
            failures.append("igraph's graph")
    except ImportError:
        pass

    if failures:
        print("\n".join(failures))
        return 1
    print("pandas, networkx and igraph read our tables value by value; the .kvrb came back the same")
    return 0


if __name__ == "__main__":
    sys.exit(main())
