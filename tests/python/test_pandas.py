"""kvrb.from_pandas and kvrb.to_pandas: typed node and edge tables through
.kvrb and back, ids and missing values kept as docs/identity.md has them."""

import os
import pathlib

import networkx as nx
import numpy as np
import pandas as pd
import pytest

import kvrb


@pytest.fixture
def golden():
    return pathlib.Path(os.environ["KVRB_SAMPLE"]).parents[1] / "tests" / "data" / "golden.kvrb"


def _nodes(index, **columns):
    return pd.DataFrame(columns, index=pd.Index(index, name="id"))


def _edges(source, target, index=None, **columns):
    return pd.DataFrame({"source": source, "target": target, **columns}, index=index)


CASES = {
    "string ids, every dtype, a node no edge names": (
        _edges(["a", "b", "c", "c"], ["b", "c", "a", "c"],
               w=[1.5, np.nan, -0.0, 2.0],
               k=pd.array([1, None, 3, 2**40], dtype="Int64"),
               small=pd.array([1, 2, None, 4], dtype="Int32"),
               ok=pd.array([True, None, False, True], dtype="boolean"),
               s=["x", None, "", "z"],
               flag=[True, False, True, True]),
        _nodes(["a", "b", "c", "lonely"], label=["A", "B", None, "L"],
               rank=np.array([1, 2, 3, 4], dtype=np.int32), big=np.array([1, 2, 3, 2**40], dtype=np.int64))),
    "integer ids beyond 32 bits, repeated edges": (
        _edges(np.array([2**40, 7, 7], dtype=np.int64), np.array([7, 2**40, 7], dtype=np.int64)),
        _nodes(np.array([7, 2**40], dtype=np.int64))),
    "ids 0 and 00 are two nodes": (
        _edges(["0", "00"], ["00", "0"]), _nodes(["0", "00"])),
    "positions name no ids": (
        _edges(np.array([0, 1, 2], dtype=np.int64), np.array([1, 2, 0], dtype=np.int64), weight=[0.5, 1.0, 2.0]),
        pd.DataFrame({"name": ["x", "y", "z"]})),
    "edges with ids of their own": (
        _edges(["a"], ["b"], index=pd.Index(["e1"], name="id"), w=[3.0]), _nodes(["a", "b"])),
    "no edges": (
        _edges(np.zeros(0, dtype=np.int64), np.zeros(0, dtype=np.int64)),
        pd.DataFrame({"v": np.array([1.0, 2.0])})),
}


@pytest.mark.parametrize("case", CASES)
def test_tables_come_back_as_they_went(tmp_path, case):
    edges, nodes = CASES[case]
    edges = edges.copy()
    edges.attrs = {"directed": case != "ids 0 and 00 are two nodes", "attributes": {"name": case, "n": 3}}
    path = tmp_path / "t.kvrb"
    kvrb.write(path, kvrb.from_pandas(edges, nodes))
    got_nodes, got_edges = kvrb.to_pandas(kvrb.read(path))
    pd.testing.assert_frame_equal(got_nodes, nodes)
    pd.testing.assert_frame_equal(got_edges, edges)
    assert got_edges.attrs == edges.attrs


def test_tables_come_back_through_graphml(tmp_path):
    edges, nodes = CASES["string ids, every dtype, a node no edge names"]
    kvrb.write(tmp_path / "t.graphml.gz", kvrb.from_pandas(edges, nodes))
    got_nodes, got_edges = kvrb.to_pandas(kvrb.read(tmp_path / "t.graphml.gz"))
    pd.testing.assert_frame_equal(got_nodes, nodes)
    pd.testing.assert_frame_equal(got_edges, edges)


def test_without_a_node_table_the_ends_name_the_nodes():
    h = kvrb.from_pandas(pd.DataFrame({"from": ["x", "y"], "to": ["y", "z"]}), source="from", target="to")
    nodes, edges = kvrb.to_pandas(h, source="from", target="to")
    assert nodes.index.tolist() == ["x", "y", "z"]
    assert edges[["from", "to"]].values.tolist() == [["x", "y"], ["y", "z"]]
    named = kvrb.from_pandas(edges, pd.DataFrame({"key": ["z", "y", "x"], "c": [1, 2, 3]}), source="from",
                             target="to", node_id="key")
    nodes, _ = kvrb.to_pandas(named)
    assert nodes["c"].to_dict() == {"z": 1, "y": 2, "x": 3}


def test_a_hierarchy_and_its_values_come_back(golden):
    h = kvrb.read(golden)
    nodes, edges = kvrb.to_pandas(h)
    assert nodes["color"].iloc[0] == kvrb.Color(*nodes["color"].iloc[0])
    back = kvrb.from_pandas(edges, nodes)
    assert [s.id for s in back.subgraphs] == [s.id for s in h.subgraphs]
    assert [list(s.nodes) for s in back.subgraphs] == [list(s.nodes) for s in h.subgraphs]
    again_nodes, again_edges = kvrb.to_pandas(back)
    pd.testing.assert_frame_equal(again_nodes, nodes)
    pd.testing.assert_frame_equal(again_edges, edges)


def test_the_tables_of_what_networkx_writes_are_networkx_own(tmp_path):
    G = nx.karate_club_graph()
    path = tmp_path / "karate.graphml"
    nx.write_graphml(G, path)
    nodes, edges = kvrb.to_pandas(kvrb.read(path))
    theirs = nx.read_graphml(path)
    assert nodes["club"].to_dict() == dict(theirs.nodes(data="club"))
    key = lambda row: (min(row[0], row[1]), max(row[0], row[1]), row[2])  # noqa: E731 (undirected)
    assert sorted(map(key, edges[["source", "target", "weight"]].values.tolist())) == \
        sorted(map(key, nx.to_pandas_edgelist(theirs)[["source", "target", "weight"]].values.tolist()))
    assert edges.attrs["directed"] is False


@pytest.mark.parametrize("edges,nodes,message", [
    (pd.DataFrame({"src": [1]}), None, "no column 'source'"),
    (_edges(["a"], ["q"]), _nodes(["a"]), "'target' names node 'q', which is not in the node table"),
    (_edges(["a"], ["a"]), _nodes(["a", "a"]), "id 'a' names two rows"),
    (_edges(["a", None], ["a", "a"]), None, "an end in 'source' or 'target' is missing"),
    (_edges([0], [0], when=pd.to_datetime(["2024-01-01"])), None, "edge column 'when'"),
    (_edges([0], [0], mixed=[object()]), None, "edge column 'mixed'"),
])
def test_tables_refused_with_the_reason(edges, nodes, message):
    with pytest.raises(ValueError, match=message):
        kvrb.from_pandas(edges, nodes)


def test_an_edge_property_named_like_an_end_is_refused():
    h = kvrb.from_pandas(pd.DataFrame({"a": [0], "b": [0], "source": [1.0]}), source="a", target="b")
    with pytest.raises(ValueError, match="edge property 'source' would take the column"):
        kvrb.to_pandas(h)
    assert kvrb.to_pandas(h, source="a", target="b")[1]["source"].tolist() == [1.0]
