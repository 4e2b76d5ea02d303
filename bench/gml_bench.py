#!/usr/bin/env python3
"""GML reading and writing beside igraph's and networkx's, by ratios.

    gml_bench.py BENCH_EXE DIR [--large]

The case: igraph writes, with write_gml, the graph of bench/graphml_igraph.py
(200,000 nodes and 2,000,000 seeded random edges, a double and a string
attribute on every node, a double weight on every edge) to DIR; the same
graph a tenth the size too, and with --large ten times the size, for our
cost per edge as the graph grows. Timed, each the fastest of a few runs
(networkx's writer once): our reading (BENCH_EXE, kvrb_gml_bench) beside
igraph's Read_GML, our writing beside igraph's write_gml and networkx's
write_gml of the same graph. Prints a table and the targets: reading at
least 5x igraph, writing at least 5x networkx and 2x igraph, the cost per
edge at 10x the size at most 1.2 times that of the smaller graph, by the
clock and by our process's CPU time (user and kernel): on a shared machine
the clock also counts the time others take the CPU, and a large file
written to a disk waits on its writeback. Exits 77 when python3-igraph or
python3-networkx is missing.
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    import igraph
    import networkx
    import graphml_igraph
except ImportError as e:
    print(f"{e.name} is not installed", file=sys.stderr)
    sys.exit(77)

REPS = 3


def make(path, scale):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    graph_case = graphml_igraph.case_graph(int(graphml_igraph.NODES * scale), int(graphml_igraph.EDGES * scale))
    graph_case.write_gml(path + ".part")
    os.replace(path + ".part", path)


def best(call, reps=REPS):
    fastest = float("inf")
    result = None
    for _ in range(reps):
        t0 = time.perf_counter()
        result = call()
        fastest = min(fastest, time.perf_counter() - t0)
    return fastest, result


def ours(exe, *args):
    out = subprocess.run([exe, *args, str(REPS)], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    exe, folder = sys.argv[1], sys.argv[2]
    scales = [0.1, 1.0] + ([10.0] if "--large" in sys.argv[3:] else [])
    rows = {}
    for scale in scales:
        path = os.path.join(folder, f"kvrb-bench-gml-{scale:g}.gml")
        make(path, scale)
        out = path + ".out"
        read = ours(exe, "read", path)
        write = ours(exe, "write", path, out)
        os.remove(out)
        rows[scale] = {"edges": read["edges"], "bytes": read["bytes"], "read_s": read["seconds"],
                       "write_s": write["seconds"], "read_cpu_s": read["cpu_seconds"],
                       "write_cpu_s": write["cpu_seconds"]}
    # The peers on the case itself.
    case = os.path.join(folder, "kvrb-bench-gml-1.gml")
    out = case + ".peer-out"
    try:
        ig_read, g = best(lambda: igraph.Graph.Read_GML(case))
        ig_write, _ = best(lambda: g.write_gml(out))
        nxg = g.to_networkx()
        for _, data in nxg.nodes(data=True):
            data.pop("_igraph_index", None)  # networkx writes no key that starts with '_'
        for _, _, data in nxg.edges(data=True):
            data.pop("_igraph_index", None)
        nx_write, _ = best(lambda: networkx.write_gml(nxg, out), reps=1)
    finally:
        if os.path.exists(out):
            os.remove(out)

    print(f"{'case':<10}{'edges':>12}{'MB':>9}{'read s':>10}{'write s':>10}{'read cpu':>10}{'write cpu':>10}"
          f"{'read ns/edge':>14}")
    for scale, r in rows.items():
        print(f"{scale:<10g}{r['edges']:>12}{r['bytes'] / 1e6:>9.1f}{r['read_s']:>10.3f}{r['write_s']:>10.3f}"
              f"{r['read_cpu_s']:>10.3f}{r['write_cpu_s']:>10.3f}{r['read_s'] / r['edges'] * 1e9:>14.1f}")
    print(f"igraph Read_GML {ig_read:.3f} s, write_gml {ig_write:.3f} s; networkx write_gml {nx_write:.3f} s")
    one = rows[1.0]
    targets = [
        ("GML read, x igraph Read_GML", ig_read / one["read_s"], ">=", 5),
        ("GML write, x networkx write_gml", nx_write / one["write_s"], ">=", 5),
        ("GML write, x igraph write_gml", ig_write / one["write_s"], ">=", 2),
    ]
    for small, large in zip(scales, scales[1:]):
        per = lambda r, k: r[k] / r["edges"]
        for k in ("read_s", "write_s", "read_cpu_s", "write_cpu_s"):
            targets.append((f"GML {k[:-2].replace('_', ' ')} cost per edge, {large:g} over {small:g}",
                            per(rows[large], k) / per(rows[small], k), "<=", 1.2))
    failed = 0
    for name, value, op, goal in targets:
        ok = value >= goal if op == ">=" else value <= goal
        failed += not ok
        print(f"{'ok  ' if ok else 'MISS'} {name}: {value:.2f} ({op} {goal})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
