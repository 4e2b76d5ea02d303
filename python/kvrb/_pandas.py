"""pandas DataFrames to and from kvrb (docs/python.md, "pandas")."""

import numpy as np
import pandas as pd

from . import _describe as d
from ._kvrb import ID

# Where to_pandas keeps what a table has no place for, in the edge
# frame's attrs; from_pandas takes them back from there.
DIRECTED, ATTRIBUTES = "directed", "attributes"


def _is_positions(index, count):
    """Whether `index` is 0 .. count-1 in order: the rows' own positions,
    which name no ids of their own."""
    if isinstance(index, pd.RangeIndex):
        return index.start == 0 and index.step == 1 and len(index) == count
    if index.dtype.kind not in "iu" or len(index) != count:
        return False
    return bool(np.array_equal(index.to_numpy(), np.arange(count)))


def _column(series, side, what):
    """(type, values, absent): a column's property type, its values as the
    build takes them (the type's default where a value is missing) and the
    positions of the missing ones (NaN, None, pd.NA); type None for a column
    with no value at all."""
    missing = series.isna().to_numpy()
    absent = np.flatnonzero(missing)
    dtype = series.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        series, dtype = series.astype(object), np.dtype(object)
    if isinstance(dtype, pd.BooleanDtype):
        return "bool", series.to_numpy(dtype=bool, na_value=False), absent
    if isinstance(dtype, pd.StringDtype):
        return "string", series.to_numpy(dtype=object, na_value=""), absent
    if isinstance(dtype, pd.api.extensions.ExtensionDtype) and dtype.kind in "iuf":
        numpy_dtype = np.dtype(dtype.numpy_dtype)
        return d.dtype_type(numpy_dtype, what), series.to_numpy(dtype=numpy_dtype, na_value=0), absent
    dtype = np.dtype(dtype)
    if dtype.kind == "f":
        values = series.to_numpy(dtype=np.float64, copy=True)
        values[missing] = 0.0
        return "double", values, absent
    type = d.dtype_type(dtype, what)
    if type is not None:
        return type, series.to_numpy(), absent
    values = series.to_numpy(dtype=object)
    present = values[~missing]
    # Empty lists stay unresolved: the other side's column decides them.
    type = d.infer_type(present.tolist(), what)
    if type is None:
        return None, None, absent
    if len(absent):
        values = values.copy()
        for i in absent:
            values[i] = d.default(d.resolved(type), side)
    return type, values.tolist(), absent


def _ids(index, what):
    """The own ids of an index's rows (docs/identity.md), None where they
    are the rows' positions."""
    if _is_positions(index, len(index)):
        return None
    if index.hasnans:
        raise ValueError(f"{what}: an id is missing (NaN or None)")
    if not index.is_unique:
        raise ValueError(f"{what}: id {index[index.duplicated()][0]!r} names two rows")
    return index


def describe(edges, nodes, source, target, node_id, directed, attributes):
    for name in (source, target):
        if name not in edges.columns:
            raise ValueError(f"edges: no column '{name}' (name the ends with source= and target=)")
    if nodes is not None and node_id is not None:
        if node_id not in nodes.columns:
            raise ValueError(f"nodes: no column '{node_id}' for node_id")
        nodes = nodes.set_index(node_id)
    ends = (edges[source], edges[target])
    if nodes is None:
        # The nodes the edges name, in the order they first appear.
        a, b = ends[0].to_numpy(), ends[1].to_numpy()
        if a.dtype != b.dtype or a.dtype.kind not in "iub":
            a, b = a.astype(object), b.astype(object)
        pairs = np.column_stack([a, b]).ravel()
        index = pd.Index(pd.unique(pairs), dtype=pairs.dtype) if len(pairs) else pd.RangeIndex(0)
        if len(index) and index.hasnans:
            raise ValueError(f"edges: an end in '{source}' or '{target}' is missing (NaN or None)")
        nodes = pd.DataFrame(index=index)
    n, m = len(nodes), len(edges)
    node_ids = _ids(nodes.index, "nodes")
    positions = []
    for name, end in zip((source, target), ends):
        found = nodes.index.get_indexer(end)
        if len(found) and found.min() < 0:
            raise ValueError(f"edges: '{name}' names node {end.iloc[int(np.argmin(found))]!r}, "
                             "which is not in the node table")
        positions.append(found)
    desc = d.Description(n, np.column_stack(positions).astype(np.uint32) if m else np.zeros((0, 2), np.uint32))
    attrs = edges.attrs
    desc.undirected = not (attrs.get(DIRECTED, True) if directed is None else directed)
    given = dict(attrs.get(ATTRIBUTES, {}) if attributes is None else attributes)
    desc.attributes = {k: v for k, v in given.items() if k != d.SUBGRAPHS}

    columns = d.RootColumns(n, m)
    for side, frame, skip in (("node", nodes, ()), ("edge", edges, (source, target))):
        for name in frame.columns:
            if name in skip:
                continue
            if not isinstance(name, str):
                raise ValueError(f"{side} column {name!r}: a property is named by a str")
            what = f"{side} column '{name}'"
            type, values, absent = _column(frame[name], side, what)
            if type is not None:
                columns.add(name, side, type, values, absent)
    edge_ids = _ids(edges.index, "edges")
    _add_ids(desc, node_ids, edge_ids)
    columns.describe(desc)
    if d.SUBGRAPHS in given:
        node_index = _position(nodes.index, "node")
        d.add_subgraphs(desc, given[d.SUBGRAPHS], node_index, _position(pd.RangeIndex(m), "edge"),
                        f"attribute '{d.SUBGRAPHS}'")
    return desc


def _position(index, kind):
    def position(name):
        i = index.get_indexer([name])[0]
        if i < 0:
            raise ValueError(f"attribute '{d.SUBGRAPHS}': no {kind} {name!r} in the tables")
        return int(i)
    return position


def _add_ids(desc, node_ids, edge_ids):
    """kvrb.id from the rows' own ids: a node side or an edge side without
    them has no value there."""
    if node_ids is None and edge_ids is None:
        return
    sides = [ids.tolist() if ids is not None else [] for ids in (node_ids, edge_ids)]
    type = d.resolved(d.infer_type(sides[0] + sides[1], "the tables' ids"))
    desc.properties.append((ID, 0, type, d.default(type, "node"), d.default(type, "edge"),
                            None if node_ids is not None else [], d.column(sides[0], type),
                            None if edge_ids is not None else [], d.column(sides[1], type)))
    for side, ids in (("nodes", node_ids), ("edges", edge_ids)):
        if ids is None:
            desc.presence.append((ID, side, "present", np.zeros(0, dtype=np.uint32)))


def _series(p, side, count, lacking):
    """The column of Property `p` on `side`, typed as the host types it:
    int32, int64, bool and float64 arrays where every element has a value;
    pandas' nullable Int32, Int64 and boolean, float64 with NaN, and objects
    with None where some have none."""
    values = p.dense_node_values() if side == "node" else p.dense_edge_values()
    mask = np.zeros(count, dtype=bool)
    if lacking:
        mask[np.fromiter(lacking, dtype=np.int64, count=len(lacking))] = True
    if p.type in ("int", "long", "bool"):
        values = np.asarray(values, dtype={"int": np.int32, "long": np.int64, "bool": np.bool_}[p.type])
        if not mask.any():
            return values
        if p.type == "bool":
            return pd.arrays.BooleanArray(values, mask)
        return pd.arrays.IntegerArray(values, mask)
    if p.type == "double":
        values = np.array(values, dtype=np.float64)
        values[mask] = np.nan
        return values
    out = np.empty(count, dtype=object)
    out[:] = d.plain(values, p.type, side) if p.type != "string" else list(values)
    out[mask] = None
    return out


def build(h, source, target):
    n, m = h.node_count, h.edge_count
    keys, ids = d.node_keys(h)
    node_index = pd.Index(keys, name="id") if keys is not None else pd.RangeIndex(n)
    absent = d.lacking(h)
    edge_index = pd.RangeIndex(m)
    node_columns, edge_columns = {}, {}
    for p in d.root_properties(h):
        lacking = absent.get(p.name, (set(), set()))
        if p.name == ids:
            # The edges' own ids name their rows where every edge has one.
            edge_keys = d.plain(p.dense_edge_values())
            if m and not lacking[1] and len(set(edge_keys)) == m:
                edge_index = pd.Index(edge_keys, name="id")
            continue
        name = d.name(p)
        if name in (source, target) and lacking[1] is not True:
            raise ValueError(f"edge property '{name}' would take the column of the edges' ends: "
                             "name those with source= and target=")
        for side, count, columns, skip in (("node", n, node_columns, lacking[0]),
                                           ("edge", m, edge_columns, lacking[1])):
            if skip is not True:
                columns[name] = _series(p, side, count, skip)
    names = np.asarray(keys, dtype=object) if keys is not None else None
    ends = h.edges
    end_columns = {end: (names[ends[:, k]] if names is not None else ends[:, k].astype(np.int64))
                   for k, end in enumerate((source, target))}
    if names is not None and node_index.dtype != object:
        end_columns = {k: v.astype(node_index.dtype) for k, v in end_columns.items()}
    nodes = pd.DataFrame(node_columns, index=node_index)
    edges = pd.DataFrame({**end_columns, **edge_columns}, index=edge_index)
    attributes = d.graph_attributes(h)
    if h.subgraphs:
        attributes[d.SUBGRAPHS] = [dict(r, nodes=list(r["nodes"]), edges=list(r["edges"]))
                                   for r in d.subgraph_records(h, list(node_index), list(range(m)))]
    edges.attrs = {DIRECTED: not d._kvrb.undirected(h), ATTRIBUTES: attributes}
    return nodes, edges

