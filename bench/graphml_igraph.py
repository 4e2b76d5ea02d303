#!/usr/bin/env python3
"""The GraphML benchmark case, made and timed with python3-igraph.

    graphml_igraph.py make FILE    writes the case as igraph writes it
    graphml_igraph.py time FILE    times igraph's reading and writing of FILE

The case: 200,000 nodes and 2,000,000 random edges (seeded, so every run
makes the same file), a double and a string attribute on every node and a
double weight on every edge. `time` prints one JSON object with the seconds
that igraph's C reader and writer take (the Python call around each is one
call into the C library) and the file's size. Writing goes to a file beside
FILE, removed afterwards. Exits 77 when python3-igraph is missing.
"""
import json
import os
import random
import sys
import time

try:
    import igraph
except ImportError:
    print("python3-igraph is not installed", file=sys.stderr)
    sys.exit(77)

NODES = 200_000
EDGES = 2_000_000
SEED = 20261222


def case_graph(nodes=NODES, edges=EDGES):
    """The case's graph in igraph (bench/gml_bench.py writes it as GML)."""
    rng = random.Random(SEED)
    igraph.set_random_number_generator(rng)
    g = igraph.Graph.Erdos_Renyi(n=nodes, m=edges, directed=False, loops=False)
    g.vs["score"] = [rng.uniform(-1000.0, 1000.0) for _ in range(nodes)]
    g.vs["label"] = [f"node {i} {rng.choice(('alpha', 'beta', 'gamma', 'a & b'))}" for i in range(nodes)]
    g.es["weight"] = [rng.random() * 10.0 for _ in range(edges)]
    return g


def make(path):
    case_graph().write_graphml(path)


def timed(call):
    t0 = time.perf_counter()
    result = call()
    return time.perf_counter() - t0, result


def measure(path):
    read_s, g = timed(lambda: igraph.Graph.Read_GraphML(path))
    if g.vcount() != NODES or g.ecount() != EDGES:
        raise SystemExit(f"{path}: {g.vcount()} nodes and {g.ecount()} edges, not the case")
    out = path + ".igraph-out"
    try:
        write_s, _ = timed(lambda: g.write_graphml(out))
    finally:
        if os.path.exists(out):
            os.remove(out)
    print(json.dumps({"read_s": read_s, "write_s": write_s, "bytes": os.path.getsize(path)}))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "time"):
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        measure(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
