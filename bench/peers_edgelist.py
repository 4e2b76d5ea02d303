#!/usr/bin/env python3
"""Edge lists and Pajek to .kvrb beside the peers, in one run.

    peers_edgelist.py KVRB DIR [--edges N]

Makes its cases once in DIR (kept for the next run): N edges over N/10
nodes as integer ids (SNAP's form, tab-separated), as string ids with a
double weight (the ncol form), and a Pajek network of N/10 edges. Then
times, each the best of three: `kvrb convert` of each to .kvrb (read and
written through the plugin), igraph's Read_Edgelist, Read_Ncol and
Read_Pajek, pandas.read_csv (C engine) and networkx's read_pajek on the
same files, and prints the ratios and the input speed. Peers that are not
installed are left out.
"""
import json
import os
import subprocess
import sys
import time


def best(f, runs=3):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def make(path, write):
    if not os.path.exists(path):
        write(path + ".part")
        os.replace(path + ".part", path)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    edges = int(sys.argv[sys.argv.index("--edges") + 1]) if "--edges" in sys.argv else 10_000_000
    import numpy as np

    rng = np.random.default_rng(1)
    nodes = max(1, edges // 10)
    u, v = rng.integers(0, nodes, edges), rng.integers(0, nodes, edges)
    w = rng.random(edges)
    ints = os.path.join(work, "kvrb-bench-edgelist-%d.txt" % edges)
    names = os.path.join(work, "kvrb-bench-ncol-%d.ncol" % edges)
    pajek = os.path.join(work, "kvrb-bench-pajek-%d.net" % edges)
    make(ints, lambda p: np.savetxt(p, np.stack([u, v], 1), fmt="%d", delimiter="\t"))

    def ncol(p):
        with open(p, "w") as f:
            for a, b, c in zip(u, v, w):
                f.write("n%d n%d %r\n" % (a, b, float(c)))

    def net(p):
        m = edges // 10
        with open(p, "w") as f:
            f.write("*Vertices %d\n" % nodes)
            for i in range(nodes):
                f.write('%d "v%d" %r %r box ic Red\n' % (i + 1, i, float(w[i]), float(w[-i - 1])))
            f.write("*Arcs\n")
            for a, b, c in zip(u[:m], v[:m], w[:m]):
                f.write("%d %d %r\n" % (a + 1, b + 1, float(c)))

    make(names, ncol)
    make(pajek, net)
    out = os.path.join(work, "kvrb-bench-edgelist-out.kvrb")

    def ours(src, fmt):
        return lambda: subprocess.run([tool, "-q", "convert", src, out, "--from", fmt], check=True)

    rows = {}
    rows["kvrb integer ids"] = best(ours(ints, "edgelist"))
    rows["kvrb string ids + weight"] = best(ours(names, "edgelist"))
    rows["kvrb Pajek"] = best(ours(pajek, "pajek"))
    try:
        import igraph

        rows["igraph Read_Edgelist"] = best(lambda: igraph.Graph.Read_Edgelist(ints))
        rows["igraph Read_Ncol"] = best(lambda: igraph.Graph.Read_Ncol(names))
        rows["igraph Read_Pajek"] = best(lambda: igraph.Graph.Read_Pajek(pajek))
    except ImportError:
        pass
    try:
        import pandas

        rows["pandas read_csv integer ids"] = best(lambda: pandas.read_csv(ints, sep="\t", header=None, engine="c"))
        rows["pandas read_csv string ids"] = best(lambda: pandas.read_csv(names, sep=" ", header=None, engine="c"))
    except ImportError:
        pass
    try:
        import networkx

        rows["networkx read_pajek"] = best(lambda: networkx.read_pajek(pajek), runs=1)
    except ImportError:
        pass

    size = os.path.getsize(ints)
    print("edge lists, %d edges over %d nodes (load %s)" % (edges, nodes, os.getloadavg()))
    for k, t in rows.items():
        print("  %-32s %8.3f s" % (k, t))
    print("  kvrb integer ids: %.0f MB/s of input (%d MB)" % (size / rows["kvrb integer ids"] / 1e6, size // 1000000))

    def ratio(peer, mine):
        if peer in rows:
            print("  %-32s %6.2fx" % (peer + " / " + mine, rows[peer] / rows[mine]))

    ratio("igraph Read_Ncol", "kvrb string ids + weight")
    ratio("pandas read_csv string ids", "kvrb string ids + weight")
    ratio("igraph Read_Edgelist", "kvrb integer ids")
    ratio("pandas read_csv integer ids", "kvrb integer ids")
    ratio("igraph Read_Pajek", "kvrb Pajek")
    ratio("networkx read_pajek", "kvrb Pajek")
    print(json.dumps(rows))
    os.remove(out)


if __name__ == "__main__":
    main()
