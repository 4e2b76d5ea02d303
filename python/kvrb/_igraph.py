"""igraph graphs to and from kvrb (docs/python.md, "igraph")."""

import igraph
import numpy as np

from . import _describe as d
from ._kvrb import edge_pairs


def describe(g):
    n, m = g.vcount(), g.ecount()
    desc = d.Description(n, np.array(g.get_edgelist(), dtype=np.uint32).reshape(-1, 2))
    desc.attributes = {k: g[k] for k in g.attributes() if k != d.SUBGRAPHS}
    desc.undirected = not g.is_directed()
    columns = d.RootColumns(n, m)
    # igraph gives every element every attribute, None where none was set.
    for side, seq in (("node", g.vs), ("edge", g.es)):
        for name in seq.attributes():
            present = {i: v for i, v in enumerate(seq[name]) if v is not None}
            columns.add_present(name, side, present, f"{'vertex' if side == 'node' else 'edge'} attribute '{name}'")
    columns.describe(desc)
    if d.SUBGRAPHS in g.attributes():
        d.add_subgraphs(desc, g[d.SUBGRAPHS], _index(n, "vertex"), _index(m, "edge"),
                        f"graph attribute '{d.SUBGRAPHS}'")
    return desc


def _index(count, kind):
    def index(i):
        if not isinstance(i, (int, np.integer)) or not 0 <= i < count:
            raise ValueError(f"graph attribute '{d.SUBGRAPHS}': no {kind} {i!r} in the graph")
        return int(i)
    return index


def build(h):
    absent = d.lacking(h)
    g = igraph.Graph(n=h.node_count, edges=edge_pairs(h.edges, h.node_count), directed=not d._kvrb.undirected(h))
    for k, v in d.graph_attributes(h).items():
        g[k] = v
    for p in d.root_properties(h):
        lacking = absent.get(p.name, (set(), set()))
        for side, seq, values, skip in (("node", g.vs, p.dense_node_values(), lacking[0]),
                                        ("edge", g.es, p.dense_edge_values(), lacking[1])):
            if skip is True:
                continue
            values = d.plain(values, p.type, side)
            for i in skip:
                values[i] = None
            seq[d.name(p)] = values
    if h.subgraphs:
        g[d.SUBGRAPHS] = d.subgraph_records(h, *d.index_names(h))
    return g
