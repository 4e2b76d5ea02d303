"""DOT read and written by kvrb beside Graphviz's gc and networkx, in one run.

Usage: peers_dot.py KVRB [--quick] [--repetitions N] [--no-scale]
  KVRB is the kvrb command of the build. Files go to $KVRB_BENCH_DIR
  (default: the temporary folder; a memory-backed one measures the work, not
  the disk).

The case: a digraph of 200k nodes and 2M edges, each edge with a double
"weight" and a string "label" (about 100 MB), the same at a tenth of the
size (the small case) and at a hundredth (networkx's case: pydot takes
about 1 GB of memory per MB of DOT) (--quick: each a tenth of that). Rows,
each the median of N runs (default 3), the sides taken in turn:

  read    gc -n -e (libcgraph reading and counting) and kvrb info (our
          reading and counting) on the case; kvrb convert to .kvrb too
  nx      networkx read_dot (through pydot) and kvrb convert to .kvrb, on
          networkx's case (its cost per byte does not fall with size)
  write   networkx write_dot of the graph it read and kvrb convert of the
          .kvrb to DOT, on networkx's case; kvrb's on the case too
  scale   kvrb's read of the case against the small case, as the cost per
          edge at ten times the size (1.0: linear); left out with --no-scale

Targets: read >= 3x gc, read >= 20x networkx, write >= 5x networkx, the
cost per edge at 10x <= 1.2.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys

from peers_common import bench_dir, print_targets, timed


def make_case(path, nodes, edges, seed=1):
    rng = random.Random(seed)
    with open(path + ".part", "w") as f:
        f.write("digraph G {\n")
        for i in range(nodes):
            f.write("n%d;\n" % i)
        block = 100000
        for start in range(0, edges, block):
            f.write("".join('n%d -> n%d [weight=%.6f, label="e%d"];\n'
                            % (rng.randrange(nodes), rng.randrange(nodes), rng.random(), i % 1000)
                            for i in range(start, min(edges, start + block))))
        f.write("}\n")
    os.replace(path + ".part", path)


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def case(d, nodes, edges):
    path = os.path.join(d, "kvrb-bench-dot-%d.dot" % edges)
    if not os.path.exists(path):
        make_case(path, nodes, edges)
    return path


def median_of(n, fn):
    return statistics.median(timed(fn) for _ in range(n))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kvrb")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--no-scale", action="store_true")
    args = ap.parse_args()
    reps = args.repetitions
    d = bench_dir()
    nodes, edges = (20000, 200000) if args.quick else (200000, 2000000)
    big, small, tiny = case(d, nodes, edges), case(d, nodes // 10, edges // 10), case(d, nodes // 100, edges // 100)
    size, small_size = os.path.getsize(big), os.path.getsize(small)
    gc = shutil.which("gc")
    result = {}
    print("dot: %d nodes, %d edges, %.1f MB; small case %.1f MB (repetitions %d)"
          % (nodes, edges, size / 1e6, small_size / 1e6, reps), flush=True)

    rows = {"gc": [], "info": [], "convert": []}
    for _ in range(reps):
        if gc:
            rows["gc"].append(timed(lambda: run([gc, "-n", "-e", big])))
        rows["info"].append(timed(lambda: run([args.kvrb, "info", big])))
        rows["convert"].append(timed(lambda: run([args.kvrb, "convert", "-q", big, big + ".kvrb"])))
    med = {k: statistics.median(v) for k, v in rows.items() if v}
    line = "  read   kvrb info %.2f s (%.0f MB/s)   kvrb convert %.2f s" % (med["info"], size / med["info"] / 1e6,
                                                                         med["convert"])
    if gc:
        result["read_x_gc"] = med["gc"] / med["info"]
        line += "   gc -n -e %.2f s   %.1fx gc" % (med["gc"], result["read_x_gc"])
    print(line, flush=True)

    try:
        import networkx as nx
        from networkx.drawing.nx_pydot import read_dot, write_dot
    except ImportError:
        nx = None
    small_kvrb, tiny_kvrb, tiny_out = small + ".kvrb", tiny + ".kvrb", tiny + ".out.dot"
    kvrb_small_read = median_of(reps, lambda: run([args.kvrb, "convert", "-q", small, small_kvrb]))
    kvrb_tiny_read = median_of(reps, lambda: run([args.kvrb, "convert", "-q", tiny, tiny_kvrb]))
    kvrb_tiny_write = median_of(reps, lambda: run([args.kvrb, "convert", "-q", tiny_kvrb, tiny_out]))
    kvrb_write = median_of(reps, lambda: run([args.kvrb, "convert", "-q", big + ".kvrb", big + ".out.dot"]))
    if nx is not None:
        holder = {}
        nx_read = median_of(max(1, reps // 2), lambda: holder.__setitem__("g", read_dot(tiny)))
        nx_write = median_of(max(1, reps // 2), lambda: write_dot(holder["g"], tiny + ".nx.dot"))
        holder.clear()
        result["read_x_nx"] = nx_read / kvrb_tiny_read
        result["write_x_nx"] = nx_write / kvrb_tiny_write
        print("  nx     networkx's case (%.1f MB): networkx read_dot %.2f s   kvrb convert %.3f s   %.1fx"
              % (os.path.getsize(tiny) / 1e6, nx_read, kvrb_tiny_read, result["read_x_nx"]), flush=True)
        print("  write  networkx's case: networkx write_dot %.2f s   kvrb %.3f s   %.1fx;   case: kvrb %.2f s"
              % (nx_write, kvrb_tiny_write, result["write_x_nx"], kvrb_write), flush=True)
    else:
        print("  networkx with pydot is missing: no networkx rows")
    if not args.no_scale:
        result["cost_10x"] = (med["convert"] / edges) / (kvrb_small_read / (edges // 10))
        print("  scale  kvrb convert: case %.2f s, small case %.3f s   cost per edge %.2f of the small case's"
              % (med["convert"], kvrb_small_read, result["cost_10x"]))
    for p in (big + ".kvrb", big + ".out.dot", small_kvrb, tiny_kvrb, tiny_out, tiny + ".nx.dot"):
        if os.path.exists(p):
            os.remove(p)
    checks = []
    if "read_x_gc" in result:
        checks.append(("read >= 3x gc -n -e", result["read_x_gc"] >= 3))
    if "read_x_nx" in result:
        checks += [("read >= 20x networkx", result["read_x_nx"] >= 20),
                   ("write >= 5x networkx", result["write_x_nx"] >= 5)]
    if "cost_10x" in result:
        checks.append(("cost per edge at 10x <= 1.2", result["cost_10x"] <= 1.2))
    print_targets(checks)
    print(json.dumps(result))


if __name__ == "__main__":
    sys.exit(main())
