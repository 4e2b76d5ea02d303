"""networkx graphs to and from kvrb (docs/python.md, "networkx")."""

import networkx as nx
import numpy as np

from . import _describe as d

def _present(items):
    """{name: {index: value}} of attribute dicts, names in first-seen order."""
    names = {}
    for i, data in enumerate(items):
        for name, value in data.items():
            names.setdefault(name, {})[i] = value
    return names


def _is_index(k):
    """An integer key, Python's or numpy's (add_edges_from of an int array
    gives numpy keys); bools and floats equal to 0 and 1 are other keys."""
    return isinstance(k, (int, np.integer)) and not isinstance(k, (bool, np.bool_))


def describe(G):
    nodes = list(G.nodes)
    n = len(nodes)
    if all(_is_index(k) and k == i for i, k in enumerate(nodes)):
        index = None
    else:
        index = {k: i for i, k in enumerate(nodes)}
        d.infer_type(nodes, "networkx node keys")
    node_index = (lambda k: int(k) if _is_index(k) and 0 <= k < n else _missing("node", k)) \
        if index is None else (lambda k: index[k] if k in index else _missing("node", k))

    multi = G.is_multigraph()
    edge_items = list(G.edges(keys=True, data=True) if multi else G.edges(data=True))
    ends = np.array([(node_index(e[0]), node_index(e[1])) for e in edge_items], dtype=np.uint32)
    desc = d.Description(n, ends)

    desc.attributes = {k: v for k, v in G.graph.items() if k != d.SUBGRAPHS}
    desc.undirected = not G.is_directed()

    columns = d.RootColumns(n, len(edge_items))
    node_data = _present(data for _, data in G.nodes(data=True))
    if index is not None:
        desc.add_ids(d.infer_type(nodes, "networkx node keys"), nodes)
    for name, present in node_data.items():
        columns.add_present(name, "node", present, f"node attribute '{name}'")
    for name, present in _present(e[-1] for e in edge_items).items():
        columns.add_present(name, "edge", present, f"edge attribute '{name}'")
    columns.describe(desc)

    if d.SUBGRAPHS in G.graph:
        edge_names = {}
        for k, e in enumerate(edge_items):
            name = tuple(e[:3]) if multi else tuple(e[:2])
            edge_names[name] = k
            if not G.is_directed():
                edge_names[(name[1], name[0]) + name[2:]] = k
        d.add_subgraphs(desc, G.graph[d.SUBGRAPHS], node_index,
                        lambda e: edge_names[tuple(e)] if tuple(e) in edge_names else _missing("edge", e),
                        f"graph attribute '{d.SUBGRAPHS}'")
    return desc


def _missing(kind, name):
    raise ValueError(f"graph attribute '{d.SUBGRAPHS}': no {kind} {name!r} in the graph")


def build(h, create_using=None):
    cls = create_using or (nx.MultiGraph if d._kvrb.undirected(h) else nx.MultiDiGraph)
    G = cls()
    n, edges = h.node_count, h.edges
    absent = d.lacking(h)
    G.graph.update(d.graph_attributes(h))

    keys, ids = d.node_keys(h)
    keys = keys or list(range(n))
    columns = {"node": [], "edge": []}  # (name, values, indexes without one)
    for p in d.root_properties(h):
        if p.name == ids:
            continue  # the keys
        lacking = absent.get(p.name, (set(), set()))
        for side, values, skip in (("node", p.dense_node_values, lacking[0]), ("edge", p.dense_edge_values, lacking[1])):
            if skip is not True:
                columns[side].append((d.name(p), d.plain(values(), p.type, side), skip))
    G.add_nodes_from(zip(keys, _attribute_dicts(n, columns["node"])))
    # Each end is its node's key object, taken from an object array in one
    # numpy call: a list of pairs and a Python loop over it cost a tenth of
    # networkx's own add_edges_from.
    by_index = np.fromiter(keys, dtype=object, count=n)
    sources, targets = by_index[edges[:, 0]].tolist(), by_index[edges[:, 1]].tolist()
    # add_edges_from gives a multigraph's new keys in order.
    added = G.add_edges_from(zip(sources, targets, _attribute_dicts(h.edge_count, columns["edge"])))
    if h.subgraphs:
        names = list(zip(sources, targets, added)) if G.is_multigraph() else list(zip(sources, targets))
        G.graph[d.SUBGRAPHS] = d.subgraph_records(h, keys, names)
    return G


def _attribute_dicts(count, columns):
    """One dict per element of `columns`' values, in the columns' order; an
    element listed in a column's third field gets none of that column."""
    rest = columns
    if columns and not columns[0][2]:
        # A dict display per element is the quickest way to make them.
        name, values, _ = columns[0]
        dicts, rest = [{name: v} for v in values], columns[1:]
    else:
        dicts = [{} for _ in range(count)]
    for name, values, skip in rest:
        if skip:
            for i, (a, v) in enumerate(zip(dicts, values)):
                if i not in skip:
                    a[name] = v
        else:
            for a, v in zip(dicts, values):
                a[name] = v
    return dicts
