"""CSV edge tables read and written by kvrb beside igraph and pandas, in one run.

Usage: peers_csv.py KVRB [--quick] [--repetitions N] [--only ROW]
  KVRB is the kvrb command of the build. Files go to $KVRB_BENCH_DIR
  (default: the temporary folder; a memory-backed one measures the work, not
  the disk).

The case: an edge table "source,target,weight" of 10M edges over 1M nodes
named "u123456", a double weight each (about 300 MB; --quick: 1M over
100k); the same rows apart by spaces for igraph's Read_Ncol, which takes no
commas; and the same table with integer ids. Rows, each the median of N
runs (default 1), the sides of a comparison taken in turn:

  read      kvrb convert of the CSV to .kvrb (the read, and the export
            through the plugin), against igraph's Graph.Read_Ncol of the
            spaced file and pandas.read_csv (C engine) of the CSV alone
  integers  kvrb info of the integer table (the read alone), in MB/s
  memory    kvrb convert's peak resident memory, beside the input's size
  10x       kvrb's read of the case against one a tenth its size, as the
            cost per edge (1.0: linear)
  write     kvrb convert of the .kvrb to the tables, against pandas
            to_csv of the edge and node DataFrames

--only ROW runs that row alone (read, integers, 10x or write).

Targets: read >= 20x igraph and >= 3x pandas, integers >= 1000 MB/s, the
cost per edge at 10x <= 1.2, write >= 5x pandas.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

from peers_common import bench_dir, timed


def make_case(path, nodes, edges, sep=",", prefix="u", seed=1):
    rng = random.Random(seed)
    with open(path + ".part", "w") as f:
        f.write("source%starget%sweight\n" % (sep, sep) if sep == "," else "")
        block = 200000
        for start in range(0, edges, block):
            f.write("".join("%s%d%s%s%d%s%r\n" % (prefix, rng.randrange(nodes), sep, prefix,
                                                  rng.randrange(nodes), sep, rng.random())
                            for _ in range(start, min(edges, start + block))))
    os.replace(path + ".part", path)


def run(cmd):
    """Runs `cmd`; its time and peak resident memory in MB."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    t = time.perf_counter() - t0
    if status != 0:
        raise SystemExit("failed: %s" % " ".join(cmd))
    return t, usage.ru_maxrss / 1024


def median(fn, reps):
    return statistics.median(fn() for _ in range(reps))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kvrb")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--repetitions", type=int, default=1)
    ap.add_argument("--only", choices=("read", "integers", "10x", "write"))
    a = ap.parse_args()
    try:
        import igraph
        import pandas
    except ImportError as e:
        print("csv: no peers (%s); skipped" % e)
        return 0
    d = os.path.join(bench_dir(), "kvrb-bench-csv")
    os.makedirs(d, exist_ok=True)
    nodes, edges = (100000, 1000000) if a.quick else (1000000, 10000000)
    case = os.path.join(d, "case-%d.csv" % edges)
    small = os.path.join(d, "case-%d.csv" % (edges // 10))
    spaced = os.path.join(d, "case-%d.ncol" % edges)
    ints = os.path.join(d, "ints-%d.csv" % edges)
    wanted = lambda row: a.only in (None, row)
    needs = {case: ("read", "10x", "write"), small: ("10x",), spaced: ("read",), ints: ("integers",)}
    for path, n, m, sep, prefix in ((case, nodes, edges, ",", "u"), (small, nodes // 10, edges // 10, ",", "u"),
                                    (spaced, nodes, edges, " ", "u"), (ints, nodes, edges, ",", "")):
        if any(wanted(row) for row in needs[path]) and not os.path.exists(path):
            print("making %s ..." % path, file=sys.stderr)
            make_case(path, n, m, sep, prefix)
    out = os.path.join(d, "out.kvrb")
    reps = a.repetitions
    rows = []
    mb = os.path.getsize(case) / 1e6

    if wanted("read") or wanted("10x"):
        ours = median(lambda: run([a.kvrb, "-q", "convert", case, out])[0], reps)
    if wanted("read"):
        peak = run([a.kvrb, "-q", "convert", case, out])[1]
        ig = median(lambda: timed(lambda: igraph.Graph.Read_Ncol(spaced, names=True, weights=True, directed=True)),
                    reps)
        pd = median(lambda: timed(lambda: pandas.read_csv(case, engine="c")), reps)
        rows.append(("read %dM edges: kvrb" % (edges // 1000000), ours, ""))
        rows.append(("  igraph Read_Ncol", ig, "%.1fx (target 20x)" % (ig / ours)))
        rows.append(("  pandas read_csv", pd, "%.1fx (target 3x)" % (pd / ours)))
        rows.append(("  memory: kvrb peak %.0f MB for %.0f MB in" % (peak, mb), None, ""))

    if wanted("integers"):
        t_int = median(lambda: run([a.kvrb, "-q", "info", ints])[0], reps)
        rate = os.path.getsize(ints) / 1e6 / t_int
        rows.append(("integer ids: kvrb read", t_int, "%.0f MB/s (target 1000)" % rate))

    if wanted("10x"):
        t_small = median(lambda: run([a.kvrb, "-q", "convert", small, out])[0], reps)
        rows.append(("10x: cost per edge", None,
                     "%.2f (target <= 1.2)" % ((ours / edges) / (t_small / (edges // 10)))))

    if wanted("write"):
        run([a.kvrb, "-q", "convert", case, out])
        tables = os.path.join(d, "written")
        shutil.rmtree(tables, ignore_errors=True)
        os.makedirs(tables)
        w_ours = median(lambda: run([a.kvrb, "-q", "convert", out, os.path.join(tables, "edges.csv")])[0], reps)
        df = pandas.read_csv(case, engine="c")
        nf = pandas.DataFrame({"id": pandas.unique(pandas.concat([df["source"], df["target"]]))})
        w_pd = median(lambda: timed(lambda: (df.to_csv(os.path.join(tables, "pd_edges.csv"), index=False),
                                             nf.to_csv(os.path.join(tables, "pd_nodes.csv"), index=False))), reps)
        rows.append(("write tables: kvrb", w_ours, ""))
        rows.append(("  pandas to_csv", w_pd, "%.1fx (target 5x)" % (w_pd / w_ours)))

    print("CSV (%s, load %s)" % (case, " ".join("%.1f" % x for x in os.getloadavg())))
    for name, t, note in rows:
        print("  %-44s %9s  %s" % (name, "" if t is None else "%.2f s" % t, note))
    return 0


if __name__ == "__main__":
    sys.exit(main())
