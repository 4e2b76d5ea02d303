"""The peer of the P export: graph-tool's .gt save of the same graph.

Usage: gt_save.py DATA_DIR OUTPUT SAVES

DATA_DIR holds the graph that the benchmark took from the host (kvrb_bench
writes it; every integer and double little-endian):
  counts.txt        node count and edge count
  ends.u32          per edge, in the root's edge order: source, target
  node_rank.i32     node_weight.f64     node_label.txt (one label a line)
  edge_rank.i32     edge_weight.f64     name.txt (the root's "name")
The graph is built once with the same edges in the same order and the same
value types (int32_t, double, string, a string graph property), then saved
SAVES times to OUTPUT. Each save's time goes to standard output as
"seconds <s>", followed by "bytes <n>" for the file's length.
"""
import os
import sys
import time

import numpy as np
from graph_tool import Graph


def main():
    data, output, saves = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(os.path.join(data, "counts.txt")) as f:
        nodes, edges = (int(x) for x in f.read().split())

    def array(name, dtype):
        return np.fromfile(os.path.join(data, name), dtype=np.dtype(dtype).newbyteorder("<"))

    def lines(name):
        with open(os.path.join(data, name), encoding="utf-8") as f:
            return f.read().split("\n")[:-1]

    g = Graph(directed=True)
    g.add_vertex(nodes)
    g.add_edge_list(array("ends.u32", "u4").reshape(edges, 2).astype(np.int64))
    g.vp["rank"] = g.new_vp("int32_t", vals=array("node_rank.i32", "i4"))
    g.vp["weight"] = g.new_vp("double", vals=array("node_weight.f64", "f8"))
    g.vp["label"] = g.new_vp("string", vals=lines("node_label.txt"))
    g.ep["rank"] = g.new_ep("int32_t", vals=array("edge_rank.i32", "i4"))
    g.ep["weight"] = g.new_ep("double", vals=array("edge_weight.f64", "f8"))
    g.gp["name"] = g.new_gp("string", val=lines("name.txt")[0])

    for _ in range(saves):
        t0 = time.perf_counter()
        g.save(output, fmt="gt")
        print("seconds %.9f" % (time.perf_counter() - t0))
    print("bytes %d" % os.path.getsize(output))
    os.remove(output)


if __name__ == "__main__":
    main()
