#!/usr/bin/env python3
"""Edge lists and Pajek through kvrb read the same in networkx, igraph and scipy.

    peer_lineformats.py KVRB

Each peer writes its own file of a graph (networkx's edge lists and Pajek,
igraph's ncol and Pajek, scipy's MatrixMarket); kvrb reads it into .kvrb and
writes that back in the same format. The peer then reads both files and
must see the same graph: the same nodes in the same order, the same edges
in the same order, the same attributes with the same values. A peer that
is not installed is skipped; with none of them the script exits 77, a skip
for CTest.
"""
import os
import subprocess
import sys
import tempfile
import warnings

warnings.simplefilter("ignore")

PEERS = {}
for name in ("networkx", "igraph", "scipy.io", "scipy.sparse"):
    try:
        PEERS[name] = __import__(name, fromlist=["_"])
    except ImportError:
        pass

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def through_kvrb(tool, src, work, name, to):
    mid, out = os.path.join(work, name + ".kvrb"), os.path.join(work, name + ".back." + to[1])
    subprocess.run([tool, "-q", "convert", src, mid, "--from", to[0]], check=True)
    subprocess.run([tool, "-q", "convert", mid, out, "--to", to[0]], check=True)
    return out


def nx_view(g):
    return (type(g).__name__, list(g.nodes(data=True)), list(g.edges(data=True)))


def ig_view(g):
    return (g.is_directed(), [v.attributes() for v in g.vs], [(e.tuple, e.attributes()) for e in g.es])


def networkx_cases(tool, work):
    nx = PEERS["networkx"]
    g = nx.Graph()
    for u, v, w in [("a", "b", 1.5), ("b", "c", 2.0), ("c", "a", -0.25), ("d", "a", 3.0)]:
        g.add_edge(u, v, weight=w)
    src = os.path.join(work, "nx.edgelist")
    nx.write_weighted_edgelist(g, src)
    back = through_kvrb(tool, src, work, "nx_edgelist", ("edgelist", "edgelist"))
    check(nx_view(nx.read_weighted_edgelist(back)) == nx_view(nx.read_weighted_edgelist(src)), "networkx weighted edge list")

    d = nx.DiGraph()
    for i, (u, v) in enumerate([(0, 1), (1, 2), (2, 0), (2, 3), (30000000000, 0)]):
        d.add_edge(u, v)
    src = os.path.join(work, "nx.txt")
    nx.write_edgelist(d, src, data=False)
    back = through_kvrb(tool, src, work, "nx_txt", ("edgelist", "txt"))
    read = lambda p: nx.read_edgelist(p, create_using=nx.DiGraph, nodetype=int)
    check(nx_view(read(back)) == nx_view(read(src)), "networkx integer edge list")

    p = nx.Graph()
    for n, (x, y) in {"one": (0.5, 0.25), "two b": (1.0, 2.0), "three": (0.0, 0.0)}.items():
        p.add_node(n, x=x, y=y, shape="box", group="g1")
    p.add_edge("one", "two b", weight=2.5)
    p.add_edge("two b", "three", weight=1.0)
    src = os.path.join(work, "nx.net")
    nx.write_pajek(p, src)
    back = through_kvrb(tool, src, work, "nx_net", ("pajek", "net"))
    check(nx_view(nx.read_pajek(back)) == nx_view(nx.read_pajek(src)), "networkx Pajek")


def igraph_cases(tool, work):
    ig = PEERS["igraph"]
    g = ig.Graph([(0, 1), (1, 2), (2, 0), (2, 3)], directed=False)
    g.vs["name"] = ["a", "b", "c", "dx"]
    g.es["weight"] = [1.5, 2.0, -0.25, 3.0]
    src = os.path.join(work, "ig.ncol")
    g.write_ncol(src)
    back = through_kvrb(tool, src, work, "ig_ncol", ("edgelist", "ncol"))
    check(ig_view(ig.Graph.Read_Ncol(back)) == ig_view(ig.Graph.Read_Ncol(src)), "igraph ncol")

    p = ig.Graph([(0, 1), (1, 2), (2, 2)], directed=True)
    p.vs["id"] = ["a", "b c", "d"]
    p.vs["x"] = [0.5, 1.0, 0.0]
    p.vs["y"] = [0.25, 2.0, 0.0]
    p.vs["shape"] = ["box", "ellipse", "diamond"]
    p.vs["color"] = ["Red", "Blue", "Apricot"]
    p.es["weight"] = [2.5, 1.0, 4.0]
    p.es["color"] = ["Green", "Black", "Red"]
    src = os.path.join(work, "ig.net")
    p.write_pajek(src)
    back = through_kvrb(tool, src, work, "ig_net", ("pajek", "net"))
    check(ig_view(ig.Graph.Read_Pajek(back)) == ig_view(ig.Graph.Read_Pajek(src)), "igraph Pajek")


def scipy_cases(tool, work):
    sio, sp = PEERS["scipy.io"], PEERS["scipy.sparse"]
    for field, data in (("real", [0.5, -2.0, 1e300]), ("integer", [3, -1, 7]), ("pattern", None)):
        for symmetric in (False, True):
            rows, cols = [1, 2, 2], [0, 0, 2]
            values = data if data is not None else [1, 1, 1]
            m = sp.coo_matrix((values, (rows, cols)), shape=(3, 3))
            src = os.path.join(work, "sp_%s_%s.mtx" % (field, symmetric))
            sio.mmwrite(src, m, field=field, symmetry="symmetric" if symmetric else "general")
            back = through_kvrb(tool, src, work, "sp_%s_%s" % (field, symmetric), ("mtx", "mtx"))
            a, b = sio.mmread(src), sio.mmread(back)
            check(a.shape == b.shape and (a != b).nnz == 0 and a.dtype == b.dtype, "scipy MatrixMarket %s %s" % (field, symmetric))


def main():
    tool = sys.argv[1]
    if not PEERS:
        print("no peer installed")
        return 77
    with tempfile.TemporaryDirectory() as work:
        if "networkx" in PEERS:
            networkx_cases(tool, work)
        if "igraph" in PEERS:
            igraph_cases(tool, work)
        if "scipy.io" in PEERS and "scipy.sparse" in PEERS:
            scipy_cases(tool, work)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
