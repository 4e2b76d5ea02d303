"""kvrb.read and kvrb.write reach every format of the registry, by
extension or by name."""

import os

import networkx as nx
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
