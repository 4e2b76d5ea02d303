"""Node-link JSON read and written by kvrb beside networkx, in one run.

Usage: peers_json.py KVRB [--quick] [--repetitions N] [--no-scale]
  KVRB is the kvrb command of the build. Files go to $KVRB_BENCH_DIR
  (default: the temporary folder; a memory-backed one measures the work, not
  the disk).

The case: node-link JSON as networkx's node_link_data writes it, of 200k
nodes (integer ids) and 2M edges, each edge with a double "weight" and a
string "label" (--quick: 20k and 200k). Rows, each the median of N runs
(default 3), the two sides of a comparison taken in turn:

  read    networkx: json.load + node_link_graph; kvrb: kvrb convert of the
          JSON to .kvrb (the read, and the export through the plugin)
  write   networkx: node_link_data + json.dump of the graph it read; kvrb:
          kvrb convert of the .kvrb to JSON (reading the .kvrb included)
  10x     kvrb's read at ten times the nodes and edges, as the cost per
          edge against the case's (1.0: linear); left out with --no-scale

Targets: read >= 20x networkx and >= 300 MB/s, write >= 5x networkx, the
cost per edge at 10x <= 1.2.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys

from networkx.readwrite import json_graph

from peers_common import bench_dir, print_targets, timed


def make_case(path, nodes, edges, seed=1):
    """The case in networkx's own layout, written in blocks: attributes,
    then source and target, as node_link_data gives them."""
    rng = random.Random(seed)
    with open(path + ".part", "w") as f:
        f.write('{"directed": true, "multigraph": false, "graph": {}, "nodes": [')
        f.write(", ".join('{"id": %d}' % i for i in range(nodes)))
        f.write('], "links": [')
        block = 100000
        for start in range(0, edges, block):
            f.write(", ".join('{"weight": %r, "label": "e%d", "source": %d, "target": %d}'
                              % (rng.random(), i % 1000, rng.randrange(nodes), rng.randrange(nodes))
                              for i in range(start, min(edges, start + block))))
            if start + block < edges:
                f.write(", ")
        f.write("]}")
    os.replace(path + ".part", path)


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kvrb")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--no-scale", action="store_true")
    args = ap.parse_args()
    d = bench_dir()
    nodes, edges = (20000, 200000) if args.quick else (200000, 2000000)
    case = os.path.join(d, "kvrb-bench-json-%d.json" % edges)
    if not os.path.exists(case):
        make_case(case, nodes, edges)
    size = os.path.getsize(case)
    out_kvrb = case + ".kvrb"
    out_json = case + ".out.json"
    nx_json = case + ".nx.json"
    holder = {}

    def nx_read():
        with open(case) as f:
            holder["g"] = json_graph.node_link_graph(json.load(f))

    def nx_write():
        with open(nx_json, "w") as f:
            json.dump(json_graph.node_link_data(holder["g"]), f)

    rows = {"nx_read": [], "kvrb_read": [], "nx_write": [], "kvrb_write": []}
    for _ in range(args.repetitions):
        rows["nx_read"].append(timed(nx_read))
        rows["kvrb_read"].append(timed(lambda: run([args.kvrb, "convert", "-q", case, out_kvrb])))
        rows["nx_write"].append(timed(nx_write))
        rows["kvrb_write"].append(timed(lambda: run([args.kvrb, "convert", "-q", out_kvrb, out_json])))
    holder.clear()
    med = {k: statistics.median(v) for k, v in rows.items()}
    print("json/node-link: %d nodes, %d edges, %.1f MB (repetitions %d)" % (nodes, edges, size / 1e6, args.repetitions))
    print("  read   networkx %.2f s   kvrb %.3f s   %.1fx   %.0f MB/s" %
          (med["nx_read"], med["kvrb_read"], med["nx_read"] / med["kvrb_read"], size / med["kvrb_read"] / 1e6))
    print("  write  networkx %.2f s   kvrb %.3f s   %.1fx" %
          (med["nx_write"], med["kvrb_write"], med["nx_write"] / med["kvrb_write"]))
    result = {"read_x": med["nx_read"] / med["kvrb_read"], "read_MBps": size / med["kvrb_read"] / 1e6,
              "write_x": med["nx_write"] / med["kvrb_write"]}
    if not args.no_scale:
        big = os.path.join(d, "kvrb-bench-json-%d.json" % (10 * edges))
        if not os.path.exists(big):
            make_case(big, 10 * nodes, 10 * edges)
        t = statistics.median(timed(lambda: run([args.kvrb, "convert", "-q", big, big + ".kvrb"]))
                              for _ in range(max(1, args.repetitions // 2)))
        result["cost_10x"] = (t / (10 * edges)) / (med["kvrb_read"] / edges)
        print("  10x    kvrb %.2f s   cost per edge %.2f of the case's" % (t, result["cost_10x"]))
        for p in (big + ".kvrb",):
            if os.path.exists(p):
                os.remove(p)
    for p in (out_kvrb, out_json, nx_json):
        if os.path.exists(p):
            os.remove(p)
    checks = [("read >= 20x networkx", result["read_x"] >= 20), ("read >= 300 MB/s", result["read_MBps"] >= 300),
              ("write >= 5x networkx", result["write_x"] >= 5)]
    if "cost_10x" in result:
        checks.append(("cost per edge at 10x <= 1.2", result["cost_10x"] <= 1.2))
    print_targets(checks)
    print(json.dumps(result))


if __name__ == "__main__":
    sys.exit(main())
