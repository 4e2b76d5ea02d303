"""CSV tables through kvrb.read and kvrb.write: the node table beside the
edge table or named, the format's options, faults with their place."""

import networkx as nx
import pytest

import kvrb


def test_tables_beside_and_named(tmp_path, lesmis):
    h = kvrb.read(lesmis)
    out = tmp_path / "out"
    out.mkdir()
    kvrb.write(out / "edges.csv", h)
    assert sorted(p.name for p in out.iterdir()) == ["edges.csv", "nodes.csv", "subgraphs.csv"]
    back = kvrb.read(out / "edges.csv")
    assert (back.node_count, back.edge_count) == (h.node_count, h.edge_count)
    g, b = kvrb.to_networkx(h), kvrb.to_networkx(back)
    assert list(b.edges(data="weight")) == list(g.edges(data="weight"))
    for name in ("label", "group"):
        assert dict(b.nodes(data=name)) == dict(g.nodes(data=name)), name
    assert [s["nodes"] for s in b.graph["kvrb_subgraphs"]] == [s["nodes"] for s in g.graph["kvrb_subgraphs"]]
    (out / "people.csv").write_bytes((out / "nodes.csv").read_bytes())
    (out / "nodes.csv").unlink()
    named = kvrb.read(out / "edges.csv", nodes=out / "people.csv")
    assert named.node_count == h.node_count


def test_options_and_faults(tmp_path):
    (tmp_path / "links.csv").write_text("a;b;w\nx;y;1,5\n")
    h = kvrb.read(tmp_path / "links.csv", options={"delimiter": ";", "header": True, "source": "b", "target": "a"})
    g = kvrb.to_networkx(h)
    assert list(g.edges(data="w")) == [("y", "x", "1,5")]
    (tmp_path / "e.csv").write_text("source,target\nx,y\n")
    (tmp_path / "n.csv").write_text("id\nx\nx\n")
    with pytest.raises(kvrb.FormatError, match=r"line 3, column 1: node id \"x\" is in the node table twice \(in .*n.csv\)") as e:
        kvrb.read(tmp_path / "e.csv", nodes=tmp_path / "n.csv")
    assert (e.value.line, e.value.column) == (3, 1)
    with pytest.raises(OSError, match="no CSV option"):
        kvrb.read(tmp_path / "e.csv", options={"colour": "red"})
