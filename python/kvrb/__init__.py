"""Read and write .kvrb graph hierarchies from Python.

    import kvrb
    h = kvrb.read("out/lesmis.kvrb")      # the validating reader
    g = kvrb.to_networkx(h)               # or to_igraph, to_graph_tool
    kvrb.write("copy.kvrb", g)            # through the export plugin

docs/python.md describes the mapping of each library.
"""

from __future__ import annotations

import operator
import os
import shutil
import tempfile
from typing import IO, Any, Mapping, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _describe
from ._describe import Color, Coord, GraphRef, Members, Size
from ._kvrb import Edge, FormatError, Hierarchy, Node, Property, Subgraph
from ._kvrb import export as _export
from ._kvrb import compression_of as _compression_of
from ._kvrb import format_of as _format_of
from ._kvrb import formats as _formats
from ._kvrb import read_format as _read_format
from ._kvrb import write_format as _write_format
from ._kvrb import load_plugin as _load_plugin
from ._kvrb import read as _read
from ._kvrb import read_file as _read_file

__all__ = ["read", "write", "to_networkx", "to_igraph", "to_graph_tool", "to_pandas", "from_arrays", "from_pandas",
           "FormatError", "Hierarchy", "Subgraph", "Property", "Node", "Edge", "Color", "Coord", "Size", "GraphRef", "Members"]

_plugin_loaded = False

# What names a file: a path, or for write bytes too (os.fsencode's form).
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _plugin_dir():
    """KVRB_PLUGIN_DIR when set, as for the kvrb command; else where the build
    or the install put the plugin."""
    from ._paths import PLUGIN_DIR
    return os.environ.get("KVRB_PLUGIN_DIR") or PLUGIN_DIR


def _format(path, format):
    """The format named, else the one of the path's extension, else .kvrb."""
    return format or _format_of(path) or "kvrb"


def read(source: Union[str, "os.PathLike[str]", bytes, bytearray, memoryview, IO[bytes]],
         bitmap_dir: Optional[str] = None, format: Optional[str] = None,
         nodes: Optional[_Path] = None, subgraphs: Optional[_Path] = None,
         options: Optional[Mapping[str, Any]] = None) -> Hierarchy:
    """The hierarchy of a graph file, given by its path (str or path-like),
    as bytes (any contiguous bytes-like object: bytes, bytearray,
    memoryview, mmap) or as a binary file object open for reading (an open
    file, io.BytesIO, gzip.GzipFile), read from where it stands to its end.

    The format is `format` (a name of the registry: "kvrb", "graphml",
    ...), else the path's extension (past a compression's: "g.graphml.gz"
    is GraphML), else the first bytes; .kvrb when none of them tells. A
    compressed input (gzip, bzip2, xz, zstd) is told by its first bytes
    and decompressed, whatever its name.

    Raises FormatError, with the place of the fault in its message and as
    ``offset`` (a binary file) or ``line`` and ``column`` (a text document),
    for an input that is not a sound document of its format, or a
    compressed stream that is truncated or damaged; OSError for a path that
    cannot be read. The view path values get `bitmap_dir` (default: the
    host's) for the marker.

    CSV tables (docs/csv.md): the path names the edge table; the node and
    subgraph tables are `nodes` and `subgraphs`, else those beside it
    ("nodes.csv" beside "edges.csv", "g.nodes.csv" beside "g.csv").
    `options` gives the format's own settings: {"delimiter": ";",
    "source": "from", "header": False, ...}."""
    if isinstance(source, (str, os.PathLike)):
        chosen = format or _format_of(source)
        if chosen not in (None, "kvrb"):
            companions = [(role, os.fsdecode(p)) for role, p in (("nodes", nodes), ("subgraphs", subgraphs))
                          if p is not None]
            settings = [(k, str(v).lower() if isinstance(v, bool) else str(v)) for k, v in (options or {}).items()]
            return _read_format(source, chosen, companions, settings)
        return _read_file(source, bitmap_dir, chosen)
    if hasattr(source, "read"):
        source = source.read()
        if isinstance(source, str):
            raise TypeError("expected a binary file object, not one that reads str")
    return _read(source, bitmap_dir, format)


def from_arrays(edges: npt.ArrayLike, nodes: Optional[int] = None,
                node_properties: Optional[Mapping[str, npt.ArrayLike]] = None,
                edge_properties: Optional[Mapping[str, npt.ArrayLike]] = None,
                attributes: Optional[Mapping[str, Any]] = None) -> Hierarchy:
    """A Hierarchy from numpy arrays: `edges` (E, 2) of node indexes, `nodes`
    the node count (default: one past the highest index), and properties as
    {name: array} with a value per node or per edge, typed by their dtype
    (bool, integers, floats, str; object arrays by their values)."""
    edges = np.asarray(edges)
    if edges.size and (edges.ndim != 2 or edges.shape[1] != 2):
        raise ValueError("edges: expected an (E, 2) array of node indexes")
    if edges.dtype != np.uint32 and edges.size:
        # uint32 goes as it is (the build checks each index against the node
        # count); other integers are checked to fit first.
        if edges.dtype.kind not in "iu":
            raise ValueError(f"edges: expected integer node indexes, got {edges.dtype}")
        if edges.min() < 0 or edges.max() > 0xfffffffe:
            raise ValueError("edges: node indexes must be from 0 to 4294967294")
    if nodes is None:
        nodes = int(edges.max()) + 1 if edges.size else 0
    elif not 0 <= operator.index(nodes) <= 0xffffffff:
        raise ValueError(f"nodes: expected a node count from 0 to 4294967295, got {nodes}")
    desc = _describe.Description(nodes, edges)
    # A node and an edge property of one name are one host property, each
    # element of the other kind without a value.
    columns = _describe.RootColumns(desc.nodes, len(desc.edges))
    for kind, props, count in (("node", node_properties, desc.nodes),
                               ("edge", edge_properties, len(desc.edges))):
        for name, values in (props or {}).items():
            what = f"{kind} property '{name}'"
            values = np.asarray(values)
            if values.shape[:1] != (count,):
                raise ValueError(f"{what}: expected {count} values, got shape {values.shape}")
            type = _describe.dtype_type(values.dtype, what) or \
                _describe.resolved(_describe.infer_type(values.tolist(), what)) or "string"
            columns.add(name, kind, type, values.tolist() if type == "string" else values)
    columns.describe(desc)
    desc.attributes = dict(attributes or {})
    return _build_description(desc)


def from_pandas(edges: "pandas.DataFrame", nodes: Optional["pandas.DataFrame"] = None, source: str = "source",
                target: str = "target", node_id: Optional[str] = None, directed: Optional[bool] = None,
                attributes: Optional[Mapping[str, Any]] = None) -> Hierarchy:
    """A Hierarchy from an edge table and an optional node table.

    The edges' ends are the columns `source` and `target`, naming nodes by
    their ids: the node table's index (or its column `node_id`), else the
    values the ends take, in the order they first appear. Every other
    column is a property, typed by its dtype (bool, integers within 32 bits
    int, int64 and uint32 long, floats double, str string; pandas' nullable
    Int, boolean and string dtypes alike; object columns by their values),
    a node and an edge column of one name being one property. A missing
    value (NaN, None, pd.NA) is no value (docs/identity.md). Ids other than
    the rows' positions 0 .. n-1 are kept in ``kvrb.id``, an edge table's
    index too. `directed` and `attributes` (the graph's) default to what
    to_pandas put in ``edges.attrs``: directed, no attributes."""
    from . import _pandas
    return _build_description(_pandas.describe(edges, nodes, source, target, node_id, directed, attributes))


def to_pandas(h: Hierarchy, source: str = "source",
              target: str = "target") -> "tuple[pandas.DataFrame, pandas.DataFrame]":
    """(nodes, edges): DataFrames of `h`'s root. The node frame's index is
    the nodes' ids (``kvrb.id``, named "id") or their file indexes; the
    edge frame has the ends in `source` and `target` by those ids, and is
    indexed by the edges' own ids where every edge has a distinct one, else
    by file index. Each root property is a column on the side that has
    values, typed by its host type: int32, int64, bool, float64, and object
    (str, kvrb.Color, kvrb.Coord, ...); where some element has no value,
    the column is pandas' Int32, Int64 or boolean with pd.NA, float64 with
    NaN, or object with None. ``edges.attrs`` holds "directed" and the
    graph's "attributes" (the subgraphs as records under
    "kvrb_subgraphs"), which from_pandas takes back."""
    from . import _pandas
    return _pandas.build(h, source, target)


def _build_description(desc):
    return desc.build()


def _to_hierarchy(graph, **arrays):
    if isinstance(graph, Hierarchy):
        return graph
    if isinstance(graph, np.ndarray) or isinstance(graph, (list, tuple)):
        return from_arrays(graph, **arrays)
    module = type(graph).__module__.split(".")[0]
    if module == "networkx":
        from . import _networkx
        return _build_description(_networkx.describe(graph))
    if module == "igraph":
        from . import _igraph
        return _build_description(_igraph.describe(graph))
    if module == "pandas":
        return from_pandas(graph)
    if module == "graph_tool":
        from . import _graph_tool
        return _build_description(_graph_tool.describe(graph))
    raise TypeError(f"cannot write a {type(graph).__module__}.{type(graph).__name__}: expected a "
                    "networkx, igraph or graph-tool graph, a pandas edge table, a kvrb.Hierarchy or an (E, 2) edge array")


def write(target: Union[_Path, IO[bytes]], graph: Any, bitmap_dir: Optional[str] = None,
          format: Optional[str] = None, **arrays: Any) -> None:
    """Writes `graph` through the export plugin, loaded as the host loads
    it, to `target`: a path (str, bytes or path-like) or a binary file
    object open for writing (an open file, io.BytesIO, gzip.GzipFile).

    `graph` is a networkx Graph, DiGraph, MultiGraph or MultiDiGraph, an
    igraph Graph, a graph-tool Graph, a pandas edge table (as from_pandas
    takes it), a kvrb.Hierarchy, or an (E, 2) numpy array of edges with
    from_arrays's keywords. A file appears only when
    complete; an existing file stays as it was on any error, and a file
    object gets the bytes only once they are all written. In each view path
    text the first occurrence of `bitmap_dir` (a slash appended; "" the
    empty directory) is written as the marker, as `kvrb convert
    --bitmap-dir` writes it. A path whose extension (or `format`) names
    another format of the registry ("graphml") is written in it; a file
    object gets .kvrb unless `format` names another (not one of several
    files, such as csv, whose tables go beside the path). A path ending in
    .gz, .bz2, .xz or .zst ("g.graphml.zst") is written compressed so."""
    global _plugin_loaded
    h = _to_hierarchy(graph, **arrays)
    if hasattr(target, "write"):
        chosen = format or "kvrb"
        if any(name == chosen and roles for name, _, roles in _formats()):
            raise ValueError(f"cannot write {chosen} to a file object: its tables go to files beside each other; "
                             "name a path")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "output")
            write(path, h, bitmap_dir, format or "kvrb")
            with open(path, "rb") as f:
                shutil.copyfileobj(f, target)
        return
    chosen = _format(target, format)
    if chosen == "kvrb" and not _plugin_loaded:
        _load_plugin(_plugin_dir())
        _plugin_loaded = True
    if chosen == "kvrb" and _compression_of(target) is None:
        _export(h, target, bitmap_dir)
    else:
        _write_format(h, target, chosen, bitmap_dir)


def to_networkx(h: Hierarchy, create_using: Optional[type] = None) -> "networkx.Graph":
    """A networkx graph of `h`: a MultiDiGraph (a MultiGraph when the file
    marks the graph undirected) unless `create_using` names the class."""
    from . import _networkx
    return _networkx.build(h, create_using)


def to_igraph(h: Hierarchy) -> "igraph.Graph":
    """An igraph Graph of `h`: vertex and edge k are the file's node and
    edge k, root properties are vertex and edge attributes (None where an
    element lacked one), root attributes are graph attributes."""
    from . import _igraph
    return _igraph.build(h)


def to_graph_tool(h: Hierarchy) -> "graph_tool.Graph":
    """A graph-tool Graph of `h`: vertex and edge k are the file's node and
    edge k, with a vertex and an edge property map per root property and a
    graph property map per root attribute, typed by the host type."""
    from . import _graph_tool
    return _graph_tool.build(h)
