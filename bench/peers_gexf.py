"""GEXF rows of bench/run.sh: reading and writing GEXF with the kvrb command
beside our GraphML reader on the same graph and beside networkx.

The case is a graph of N nodes and 10 N edges, each node with a double and a
string attribute and viz data (colour, position, size), each edge a weight:
written once as GEXF (the way Gephi and networkx lay it out) and converted
by kvrb to GraphML and .kvrb, in KVRB_BENCH_DIR. Times are medians of the
repetitions, in one run, so only their ratios mean something.

Rows (targets from issue 17):
  gexf/read      kvrb convert case.gexf -> .kvrb; x_graphml = GraphML's time
                 on the same graph / ours (target >= 1/1.5), x_networkx =
                 networkx read_gexf / ours (>= 20)
  gexf/write     kvrb convert case.kvrb -> .gexf; x_networkx = networkx
                 write_gexf / ours (>= 5)
  gexf/scale     per-edge time of the large case / the small one (<= 1.2)
networkx runs on the small case only (the large one would take it minutes
and gigabytes): its ratios compare both sides there.

Usage: peers_gexf.py KVRB_TOOL DIR [--repetitions N] [--quick]
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import time


def make_case(path, nodes, edges, seed=17):
    rnd = random.Random(seed)
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<gexf xmlns="http://www.gexf.net/1.2draft" xmlns:viz="http://www.gexf.net/1.2draft/viz" '
                'version="1.2">\n  <graph defaultedgetype="undirected" mode="static">\n'
                '    <attributes class="node">\n'
                '      <attribute id="0" title="score" type="double"/>\n'
                '      <attribute id="1" title="name" type="string"/>\n'
                '    </attributes>\n    <nodes>\n')
        out = []
        for i in range(nodes):
            out.append(f'      <node id="n{i}" label="node {i}">\n'
                       f'        <attvalues><attvalue for="0" value="{rnd.random() * 100:.6f}"/>'
                       f'<attvalue for="1" value="name-{i % 997}"/></attvalues>\n'
                       f'        <viz:color r="{i % 256}" g="{(i * 7) % 256}" b="{(i * 13) % 256}" a="1.0"/>\n'
                       f'        <viz:position x="{rnd.uniform(-1000, 1000):.3f}" y="{rnd.uniform(-1000, 1000):.3f}" '
                       f'z="0.0"/>\n'
                       f'        <viz:size value="{1 + i % 10}.0"/>\n      </node>\n')
            if len(out) >= 10000:
                f.write("".join(out))
                out.clear()
        f.write("".join(out))
        out.clear()
        f.write("    </nodes>\n    <edges>\n")
        for e in range(edges):
            s, t = rnd.randrange(nodes), rnd.randrange(nodes)
            out.append(f'      <edge id="{e}" source="n{s}" target="n{t}" weight="{1 + e % 5}.0"/>\n')
            if len(out) >= 20000:
                f.write("".join(out))
                out.clear()
        f.write("".join(out))
        f.write("    </edges>\n  </graph>\n</gexf>\n")
    os.replace(path + ".part", path)


def timed(run, reps):
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def convert(kvrb, src, dst):
    subprocess.run([kvrb, "convert", src, dst], check=True, stdout=subprocess.DEVNULL)


def case_files(kvrb, directory, nodes):
    base = os.path.join(directory, f"kvrb-bench-gexf-{nodes}")
    gexf, graphml, kvrbfile = base + ".gexf", base + ".graphml", base + ".kvrb"
    if not os.path.exists(gexf):
        print(f"making the GEXF case of {nodes} nodes ...", file=sys.stderr)
        make_case(gexf, nodes, 10 * nodes)
    if not os.path.exists(kvrbfile):
        convert(kvrb, gexf, kvrbfile)
    if not os.path.exists(graphml):
        convert(kvrb, kvrbfile, graphml)
    return gexf, graphml, kvrbfile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kvrb")
    ap.add_argument("dir")
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--quick", action="store_true")
    args = ap.parse_args()
    small_n, large_n = (2000, 20000) if args.quick else (20000, 200000)
    out = os.path.join(args.dir, "kvrb-bench-gexf-out")
    rows = {}
    for n in (small_n, large_n):
        gexf, graphml, kvrbfile = case_files(args.kvrb, args.dir, n)
        rows[n] = {
            "read": timed(lambda: convert(args.kvrb, gexf, out + ".kvrb"), args.repetitions),
            "graphml": timed(lambda: convert(args.kvrb, graphml, out + ".kvrb"), args.repetitions),
            "write": timed(lambda: convert(args.kvrb, kvrbfile, out + ".gexf"), args.repetitions),
        }
    try:
        import networkx as nx
        gexf = case_files(args.kvrb, args.dir, small_n)[0]
        holder = {}
        nx_read = timed(lambda: holder.__setitem__("g", nx.read_gexf(gexf)), 1)
        nx_write = timed(lambda: nx.write_gexf(holder["g"], out + ".nx.gexf"), 1)
    except ImportError:
        nx_read = nx_write = None
    for suffix in (".kvrb", ".gexf", ".nx.gexf"):
        if os.path.exists(out + suffix):
            os.remove(out + suffix)

    s, l = rows[small_n], rows[large_n]
    edges = {small_n: 10 * small_n, large_n: 10 * large_n}
    print(f"gexf/read/{large_n}      {l['read']:.3f} s   graphml {l['graphml']:.3f} s   "
          f"x_graphml {l['graphml'] / l['read']:.2f} (target >= 0.67)")
    print(f"gexf/write/{large_n}     {l['write']:.3f} s")
    print(f"gexf/read/{small_n}       {s['read']:.3f} s   graphml {s['graphml']:.3f} s   "
          f"x_graphml {s['graphml'] / s['read']:.2f}")
    if nx_read is not None:
        print(f"gexf/networkx/{small_n}   read {nx_read:.3f} s  x_networkx {nx_read / s['read']:.1f} (target >= 20); "
              f"write {nx_write:.3f} s  x_networkx {nx_write / s['write']:.1f} (target >= 5)")
    for what in ("read", "write"):
        per_small = s[what] / edges[small_n]
        per_large = l[what] / edges[large_n]
        print(f"gexf/scale/{what}        cost per edge at 10x {per_large / per_small:.2f} (target <= 1.2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
