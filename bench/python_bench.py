"""The Python module against its targets, on case T (bench/Generator.h).

Usage: python_bench.py [--quick] [--repetitions N]
  with the package kvrb importable (bench/run.sh puts the bench build's
  python/ folder on PYTHONPATH). Files go to $KVRB_BENCH_DIR (default
  the temporary folder).

T at 10M edges (1M nodes) is made with the benchmarks' own generator,
replicated here with numpy: splitmix64 from the same seed, the same draws
in the same order, so the edges are the ones kvrb_bench exports. --quick
uses the 100k-edge scale. Each time is the median of N runs (default 3),
the runs of the two sides of each comparison taken in turn.

  write/numpy   kvrb.write of the (E, 2) edge array: building the host graph
                and the export through the plugin, to a file
  write/export  the same graph's export alone: kvrb.write of the Hierarchy
                read back from that file, the C++ export through the plugin
  read          kvrb.read of the file (path), of its bytes in memory, and
                of a bytearray of them (which the read copies first)
  read x4       four threads reading four copies of the file at once (paths),
                against one read
  to_igraph     kvrb.to_igraph of that Hierarchy, against igraph's own
                pickle.loads of the same igraph graph

Then the library converters on case P: 100k nodes, 1M edges of the same
generator, node properties int, double and string, edge property double
(and, for one row, a string edge property too); --quick uses 10k and 100k:

  to_graph_tool  kvrb.read + kvrb.to_graph_tool, against graph-tool's
                 load_graph of the same graph saved as .gt; beside them
                 graph-tool's add_edge_list of the (E, 2) edge array alone,
                 the quickest way its API has to give a graph its edges in
                 their order, which any to_graph_tool pays
  to_networkx    kvrb.read + kvrb.to_networkx, against building the same
                 graph with networkx's own add_nodes_from / add_edges_from
  deep           to_networkx of a chain of nested subgraphs, each holding
                 every node below it, at two depths: time per level
"""

import argparse
import os
import pickle
import shutil
import threading
import statistics
import sys
import time

import numpy as np

import kvrb
from peers_common import bench_dir

SEED = 20120713
GAMMA = np.uint64(0x9E3779B97F4A7C15)
LOOP_EVERY, MULTI_EVERY = 10007, 10009
SCALES = {"10M": (1000000, 10000000), "100k": (10000, 100000)}


def splitmix(first, count):
    """Draws first .. first+count-1 of splitmix64 from SEED."""
    with np.errstate(over="ignore"):
        z = np.uint64(SEED) + (np.arange(first + 1, first + count + 1, dtype=np.uint64) * GAMMA)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return z ^ (z >> np.uint64(31))


def below(z, n):
    """Rng::below: the high half of (z >> 32) * n."""
    with np.errstate(over="ignore"):
        return (((z >> np.uint64(32)) * np.uint64(n)) >> np.uint64(32)).astype(np.uint32)


def case_t(nodes, edges):
    """The edges of case T: a source per edge; a target too, except for a
    loop every 10007th edge and a copy of the previous edge every 10009th."""
    k = np.arange(edges, dtype=np.int64)
    loop = k % LOOP_EVERY == LOOP_EVERY - 1
    multi = (k % MULTI_EVERY == MULTI_EVERY - 1) & ~loop
    draws = np.where(loop | multi, 1, 2)
    start = np.concatenate(([0], np.cumsum(draws)[:-1]))
    z = splitmix(0, int(draws.sum()))
    ends = np.empty((edges, 2), dtype=np.uint32)
    ends[:, 0] = below(z[start], nodes)
    normal = ~(loop | multi)
    ends[normal, 1] = below(z[start[normal] + 1], nodes)
    ends[loop, 1] = ends[loop, 0]
    ends[multi] = ends[np.flatnonzero(multi) - 1]  # never itself a copy
    return ends


def median_times(fs, repetitions):
    """The median wall and CPU times of each of `fs`, called in turn
    `repetitions` times so that they share the machine's load alike; what a
    call returns is released after its timing."""
    wall, cpu = [[] for _ in fs], [[] for _ in fs]
    for _ in range(repetitions):
        for i, f in enumerate(fs):
            w, c = time.perf_counter(), time.process_time()
            result = f()
            wall[i].append(time.perf_counter() - w)
            cpu[i].append(time.process_time() - c)
            del result
    return [(statistics.median(w), statistics.median(c)) for w, c in zip(wall, cpu)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--repetitions", type=int, default=3)
    a = ap.parse_args()
    scale = "100k" if a.quick else "10M"
    nodes, edges = SCALES[scale]
    folder = bench_dir()
    path = os.path.join(folder, f"kvrb-python-bench-{os.getpid()}.kvrb")
    again = path + ".again"
    copies = [f"{path}.{i}" for i in range(4)]
    ends = case_t(nodes, edges)
    r = a.repetitions
    try:
        kvrb.write(path, ends, nodes=nodes)
        size = os.path.getsize(path)
        h = kvrb.read(path)
        t_numpy, t_export = median_times([lambda: kvrb.write(path, ends, nodes=nodes),
                                          lambda: kvrb.write(again, h)], r)
        with open(path, "rb") as f:
            data = f.read()
        mutable = bytearray(data)
        t_read, t_read_bytes, t_read_bytearray = median_times(
            [lambda: kvrb.read(path), lambda: kvrb.read(data), lambda: kvrb.read(mutable)], r)
        for c in copies:
            shutil.copyfile(path, c)

        def read_in_threads():
            threads = [threading.Thread(target=kvrb.read, args=(c,)) for c in copies]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        t_one, t_four = median_times([lambda: kvrb.read(copies[0]), read_in_threads], r)
        import igraph  # noqa: F401  (imported before timing)
        pickled = pickle.dumps(kvrb.to_igraph(h))
        t_igraph, t_pickle = median_times([lambda: kvrb.to_igraph(h), lambda: pickle.loads(pickled)], r)
    finally:
        for p in [path, again] + copies:
            if os.path.exists(p):
                os.unlink(p)

    peers = peer_rows(folder, a.quick, r)

    load = os.getloadavg()
    print(f"python/T/{scale}: {nodes} nodes, {edges} edges, {size} bytes; load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; "
          f"medians of {r}")
    rows = [("write/numpy", t_numpy), ("write/export", t_export), ("read (path)", t_read),
            ("read (bytes)", t_read_bytes), ("read (bytearray)", t_read_bytearray),
            ("read x1 (of 4 copies)", t_one), ("read x4 (4 threads)", t_four), ("to_igraph", t_igraph),
            ("igraph pickle.loads", t_pickle)]
    print(f"  {'':24s} {'wall ms':>10s} {'ns/edge':>9s} {'MB/s':>8s} {'CPU ms':>10s}")
    for name, (wall, cpu) in rows:
        print(f"  {name:24s} {wall * 1e3:10.1f} {wall * 1e9 / edges:9.1f} {size / wall / 1e6:8.0f} {cpu * 1e3:10.1f}")
    print("\ntargets (Python; wall times, to_igraph and to_networkx also by CPU time)")
    targets = [(f"read/T/{scale} MB/s (path)", size / t_read[0] / 1e6, ">=", 1000),
               (f"read x4 threads/T/{scale} time / one read", t_four[0] / t_one[0], "<=", 1.3),
               (f"write/numpy/T/{scale} time / export time", t_numpy[0] / t_export[0], "<=", 1.5),
               (f"to_igraph/T/{scale} time / pickle load time", t_igraph[0] / t_pickle[0], "<", 1.0),
               (f"to_igraph/T/{scale} CPU / pickle load CPU", t_igraph[1] / t_pickle[1], "<", 1.0)]
    targets += peers
    for what, v, op, limit in targets:
        ok = v >= limit if op == ">=" else v <= limit if op == "<=" else v < limit
        print(f"  {what:48s} {v:10.3f}  (target {op} {limit:g})  {'ok' if ok else 'MISSED'}")


def case_p(nodes, edges, strings):
    """Case P's graph as kvrb.write's arrays: case T's edges, typed values
    drawn from the same generator."""
    ends = case_t(nodes, edges)
    z = splitmix(1 << 40, nodes + edges)
    node_props = {"i": (z[:nodes] % 1000).astype(np.int32), "d": (z[:nodes] >> np.uint64(11)) / 2.0**53,
                  "s": np.array([f"n{k}" for k in range(nodes)], dtype=object)}
    edge_props = {"w": (z[nodes:] >> np.uint64(11)) / 2.0**53}
    if strings:
        edge_props["t"] = np.array([f"e{k % 5000}" for k in range(edges)], dtype=object)
    return ends, node_props, edge_props


def chain(depth):
    """A Hierarchy of `depth` nodes on a path, subgraph k holding nodes k .. depth-1."""
    from kvrb import _describe as d
    desc = d.Description(depth, np.stack([np.arange(depth - 1), np.arange(1, depth)], axis=1))
    for k in range(1, depth):
        desc.subgraphs.append((k, k - 1, np.arange(k, depth, dtype=np.uint32),
                               np.arange(k, depth - 1, dtype=np.uint32), {}))
    return kvrb._build_description(desc)


def peer_rows(folder, quick, r):
    """The converter rows; the targets they meet or miss."""
    import graph_tool as gt
    import networkx as nx
    nodes, edges = (10000, 100000) if quick else (100000, 1000000)
    targets = []
    print(f"python/P/{'100k' if quick else '1M'}: {nodes} nodes, {edges} edges")
    for strings in (False, True):
        ends, nps, eps = case_p(nodes, edges, strings)
        path = os.path.join(folder, f"kvrb-python-bench-p-{os.getpid()}.kvrb")
        gt_path = path[:-5] + ".gt"
        try:
            kvrb.write(path, ends, nodes=nodes, node_properties=nps, edge_properties=eps)
            kvrb.to_graph_tool(kvrb.read(path)).save(gt_path)
            def edges_alone():
                g = gt.Graph()
                g.add_vertex(nodes)
                g.add_edge_list(ends)
                return g
            ours, theirs, floor = median_times([lambda: kvrb.to_graph_tool(kvrb.read(path)),
                                                lambda: gt.load_graph(gt_path), edges_alone], r)
            what = "read+to_graph_tool" + (" (string edge property)" if strings else "")
            print(f"  {what:44s} {ours[0] * 1e3:10.1f} ms   gt.load_graph(.gt) {theirs[0] * 1e3:10.1f} ms"
                  f"   add_edge_list of the edges alone {floor[0] * 1e3:.1f} ms")
            targets.append((f"gt.load / {what}", theirs[0] / ours[0], ">=", 2.0))
            if strings:
                continue
            h = kvrb.read(path)
            s = list(nps["s"])
            i, dd, w = nps["i"].tolist(), nps["d"].tolist(), eps["w"].tolist()
            pairs = ends.tolist()

            def own():
                G = nx.MultiDiGraph()
                G.add_nodes_from((k, {"i": i[k], "d": dd[k], "s": s[k]}) for k in range(nodes))
                G.add_edges_from((u, v, {"w": w[k]}) for k, (u, v) in enumerate(pairs))
                return G
            ours, theirs = median_times([lambda: kvrb.to_networkx(kvrb.read(path)), own], r)
            print(f"  {'read+to_networkx':44s} {ours[0] * 1e3:10.1f} ms   networkx's own build {theirs[0] * 1e3:10.1f} ms"
                  f"   (CPU {ours[1] * 1e3:.1f} ms, {theirs[1] * 1e3:.1f} ms)")
            targets.append(("read+to_networkx / networkx's own build", ours[0] / theirs[0], "<=", 1.1))
            targets.append(("read+to_networkx CPU / networkx's own build CPU", ours[1] / theirs[1], "<=", 1.1))
            del h
        finally:
            for p in (path, gt_path):
                if os.path.exists(p):
                    os.unlink(p)
    shallow, deep = (1000, 2000) if quick else (5000, 10000)
    a, b = chain(shallow), chain(deep)
    t_a, t_b = median_times([lambda: kvrb.to_networkx(a), lambda: kvrb.to_networkx(b)], r)
    print(f"  {'to_networkx of a chain of ' + str(shallow):44s} {t_a[0] * 1e3:10.1f} ms   of {deep}: {t_b[0] * 1e3:.1f} ms")
    targets.append((f"deep to_networkx: time at {deep} / {shallow} levels", t_b[0] / t_a[0], "<=", 2.5))
    return targets


if __name__ == "__main__":
    sys.exit(main())
