"""kvrb.read and kvrb.write reach every format of the registry, by
extension or by name."""

import gzip
import io
import os

import networkx as nx
import numpy as np
import pytest

import kvrb


def test_graphml_by_extension_and_by_name(tmp_path, lesmis):
    h = kvrb.read(lesmis)
    for path, format in ((tmp_path / "a.graphml", None), (tmp_path / "a.xml", "graphml")):
        kvrb.write(path, h, format=format)
        assert path.read_bytes().startswith(b"<?xml"), path
        back = kvrb.read(path, format=format)
        assert (back.node_count, back.edge_count) == (h.node_count, h.edge_count)
        assert back.edges.tolist() == h.edges.tolist()
        source = nx.read_graphml(os.environ["KVRB_SAMPLE"])
        assert nx.utils.graphs_equal(nx.read_graphml(path), source)

    # .kvrb stays the default for any other name.
    kvrb.write(tmp_path / "a.out", h)
    assert kvrb.read(tmp_path / "a.out").edges.tolist() == h.edges.tolist()


def test_bad_format_and_bad_document(tmp_path, lesmis):
    with pytest.raises(ValueError, match="format must be kvrb, graphml.* not 'neato'"):
        kvrb.write(tmp_path / "a.dot", kvrb.read(lesmis), format="neato")
    broken = tmp_path / "broken.graphml"
    broken.write_text('<graphml xmlns="http://graphml.graphdrawing.org/xmlns"><graph><node>')
    with pytest.raises(kvrb.FormatError, match="line 1, column"):
        kvrb.read(broken)
    with pytest.raises(FileNotFoundError):
        kvrb.read(tmp_path / "missing.graphml")
    assert not (tmp_path / "a.dot").exists()


# Every format of the registry, as each helper registers it: written by
# name and by extension, compressed or not, and read back by path, bytes and
# file object, named or told by the first bytes.
_SIMPLE = nx.DiGraph([(0, 1), (1, 2), (2, 3), (3, 0)])


@pytest.mark.parametrize("name,extensions,roles", [f for f in kvrb._kvrb.formats() if f[0] != "kvrb"],
                         ids=lambda v: v if isinstance(v, str) else "")
def test_every_registered_format_is_reached(tmp_path, name, extensions, roles):
    h = kvrb.from_arrays(np.array(_SIMPLE.edges), nodes=4)
    named = tmp_path / "named.data"
    kvrb.write(named, h, format=name)
    plain = named.read_bytes()
    if roles:
        # Files beside the main one: a file object cannot take them.
        with pytest.raises(ValueError, match="cannot write"):
            kvrb.write(io.BytesIO(), h, format=name)
    else:
        out = io.BytesIO()
        kvrb.write(out, h, format=name)
        assert out.getvalue() == plain, "a file object gets what a path gets"
    paths = [named] + [tmp_path / f"by-extension{e}" for e in extensions[:1]]
    for path in paths[1:]:
        kvrb.write(path, h)
        assert path.read_bytes() == plain
    packed = tmp_path / f"packed{extensions[0] if extensions else '.data'}.gz"
    kvrb.write(packed, h, format=name)
    assert gzip.decompress(packed.read_bytes()) == plain
    sources = [(p, name) for p in paths] + [(p, None) for p in paths[1:]] + \
        [(plain, name), (io.BytesIO(plain), name), (packed, name), (packed.read_bytes(), name)]
    if not roles:
        # Tables are told by their name alone; the others by their first bytes too.
        sources += [(plain, None), (gzip.compress(plain), None)]
    if extensions:
        sources.append((packed, None))
    for source, format in sources:
        back = kvrb.read(source, format=format)
        assert (back.node_count, back.edge_count) == (4, 4), (source, format)
