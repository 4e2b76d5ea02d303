"""One convention for what a graph library or a foreign format knows and
the host graph does not: each node's own key or id, which elements have no
value of an attribute, and undirected edges (docs/identity.md)."""

import os
import subprocess

import igraph
import networkx as nx
import numpy as np
import pytest

import kvrb
from kvrb import _describe as d


def convert(src, dst):
    subprocess.run([os.environ["KVRB_TOOL"], "convert", "-q", str(src), str(dst)], check=True,
                   capture_output=True)


def library_graph(cls):
    G = cls(name="roads", year=2024)
    # Values equal to the defaults (not "": networkx reads an empty <data>
    # as no value, even from its own files).
    G.add_node("a", w=0, label="A", flag=False)
    G.add_node("b", w=3, label="B")
    G.add_node("c")                                     # no attribute at all
    G.add_node("d", kvrb_key=7, **{"kvrb.id": "mine"})  # names of our bookkeeping
    G.add_edge("a", "b", cost=0.0)
    G.add_edge("b", "c", cost=2.5, note="x")
    G.add_edge("c", "d")
    return G


@pytest.mark.parametrize("cls", [nx.Graph, nx.DiGraph])
def test_networkx_through_kvrb_and_graphml_comes_back_as_it_was(cls, tmp_path):
    G = library_graph(cls)
    kvrb.write(tmp_path / "a.kvrb", G)
    convert(tmp_path / "a.kvrb", tmp_path / "a.graphml")
    back = nx.read_graphml(tmp_path / "a.graphml")
    assert back.is_directed() == G.is_directed()
    assert list(back.nodes(data=True)) == list(G.nodes(data=True))
    assert sorted(back.edges(data=True)) == sorted(G.edges(data=True))
    # networkx adds its reading of <default>, empty here, to any graph it reads.
    assert back.graph == dict(G.graph, node_default={}, edge_default={})
    # And straight from the file, with the types networkx gave.
    again = kvrb.to_networkx(kvrb.read(tmp_path / "a.kvrb"), create_using=cls)
    assert nx.utils.graphs_equal(again, G)
    assert type(again.nodes["d"]["kvrb_key"]) is int


def test_graphml_ids_are_the_node_keys(tmp_path):
    (tmp_path / "a.graphml").write_text(
        '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">'
        '<key id="k" for="node" attr.name="k" attr.type="int"><default>5</default></key>'
        '<graph edgedefault="directed"><node id="x"><data key="k">5</data></node><node id="y"/>'
        '<node id="z"><data key="k">1</data></node>'
        '<edge source="x" target="z"/><edge id="e1" source="z" target="y"/></graph></graphml>')
    convert(tmp_path / "a.graphml", tmp_path / "a.kvrb")
    h = kvrb.read(tmp_path / "a.kvrb")
    G = kvrb.to_networkx(h)
    assert G.is_directed()
    assert list(G.nodes(data=True)) == [("x", {"k": 5}), ("y", {}), ("z", {"k": 1})]
    assert list(G.edges) == [("x", "z", 0), ("z", "y", 0)]
    peer = nx.read_graphml(tmp_path / "a.graphml")
    assert list(peer.nodes(data=True)) == list(G.nodes(data=True)) and list(peer.edges) == [("x", "z"), ("z", "y")]
    g = kvrb.to_igraph(h)
    assert g.vs["kvrb.id"] == ["x", "y", "z"] and g.vs["k"] == [5, None, 1]
    assert g.es["kvrb.id"] == [None, "e1"]


def test_a_graph_without_edgedefault_stays_without(tmp_path):
    (tmp_path / "a.graphml").write_text(
        '<graphml xmlns="http://graphml.graphdrawing.org/xmlns"><graph id="G">'
        '<node id="a"/><node id="b"/><edge source="a" target="b"/></graph></graphml>')
    convert(tmp_path / "a.graphml", tmp_path / "a.kvrb")
    convert(tmp_path / "a.kvrb", tmp_path / "b.graphml")
    assert "edgedefault" not in (tmp_path / "b.graphml").read_text()
    for path in ("a.graphml", "b.graphml"):
        assert not nx.read_graphml(tmp_path / path).is_directed(), path
        assert not igraph.Graph.Read_GraphML(str(tmp_path / path)).is_directed(), path
    assert not kvrb.to_networkx(kvrb.read(tmp_path / "a.kvrb")).is_directed()


def test_bookkeeping_names_never_capture_user_data(tmp_path):
    cases = [
        ("kvrb_key", [5, 6]),
        ("kvrb.id", ["p", "q"]),
        ("user:kvrb.id", ["r", "s"]),
        ("kvrb_absent", ["t", "u"]),
        ("graphml.id", ["v", "w"]),
    ]
    for name, values in cases:
        G = nx.Graph()
        G.add_node(0, **{name: values[0]})
        G.add_node(1, **{name: values[1]})
        G.add_edge(0, 1)
        G.graph[name] = "g"
        kvrb.write(tmp_path / "a.kvrb", G)
        back = kvrb.to_networkx(kvrb.read(tmp_path / "a.kvrb"), create_using=nx.Graph)
        assert list(back.nodes(data=True)) == [(0, {name: values[0]}), (1, {name: values[1]})], name
        assert back.graph == {name: "g"}, name


def test_numpy_properties_are_on_their_own_elements_only(tmp_path):
    kvrb.write(tmp_path / "a.kvrb", np.array([[0, 1], [1, 2]]),
               node_properties={"w": np.array([1, 0, 2], dtype=np.int32), "n": np.array(["a", "b", "c"])},
               edge_properties={"w": np.array([7, 0], dtype=np.int64)})
    h = kvrb.read(tmp_path / "a.kvrb")
    w = [p for p in h.properties if p.name == "w"]
    assert len(w) == 1 and w[0].type == "long", "one property for the node and the edge values"
    G = kvrb.to_networkx(h)
    assert [data for _, data in G.nodes(data=True)] == [{"w": 1, "n": "a"}, {"w": 0, "n": "b"}, {"w": 2, "n": "c"}]
    assert [data for _, _, data in G.edges(data=True)] == [{"w": 7}, {"w": 0}]
    g = kvrb.to_igraph(h)
    assert set(g.es.attributes()) == {"w"} and g.es["w"] == [7, 0]
    with pytest.raises(ValueError, match="attribute 'w' has values of double and int"):
        kvrb.from_arrays(np.array([[0, 1]]), node_properties={"w": np.array([1, 2], dtype=np.int32)},
                         edge_properties={"w": np.array([0.5])})


def test_presence_takes_the_shorter_list(tmp_path):
    # Few nodes with the attribute: listed as those at the default that
    # have it; nearly all: listed as those without.
    G = nx.Graph()
    G.add_nodes_from(range(100))
    G.nodes[3]["sparse"] = 0
    for i in range(99):
        G.nodes[i]["dense"] = i
    kvrb.write(tmp_path / "a.kvrb", G)
    h = kvrb.read(tmp_path / "a.kvrb")
    record = h.attributes["kvrb.presence"]
    assert record["sparse"]["present nodes"] == [kvrb.Node(3)]
    assert record["dense"]["absent nodes"] == [kvrb.Node(99)]
    back = kvrb.to_networkx(h, create_using=nx.Graph)
    assert nx.utils.graphs_equal(back, G)


def test_records_of_earlier_versions_read_the_same(tmp_path):
    # Python wrote node keys as "kvrb_key" and presence as "kvrb_absent".
    desc = d.Description(3, np.array([[0, 1], [1, 2]], dtype=np.uint32))
    desc.properties.append(("kvrb_key", 0, "string", "", "", None, ["x", "y", "z"], [], []))
    desc.add_property("w", 0, "int", node_values=np.array([1, 0, 0], dtype=np.int32),
                      edge_indexes=[], edge_values=np.zeros(0, dtype=np.int32))
    old = {"graphml.edgedefault": "undirected",
           "kvrb_absent": {"w": {"absent_nodes": [kvrb.Node(2)], "no_edges": True}}}
    kvrb.write(tmp_path / "a.kvrb", kvrb._kvrb.build(3, desc.edges, [], desc.properties, old))
    G = kvrb.to_networkx(kvrb.read(tmp_path / "a.kvrb"))
    assert not G.is_directed() and G.graph == {}
    assert list(G.nodes(data=True)) == [("x", {"w": 1}), ("y", {"w": 0}), ("z", {})]
    assert all(data == {} for _, _, data in G.edges(data=True))


def test_integer_node_keys_are_graphml_ids(tmp_path):
    # The file holds them as an int kvrb.id; GraphML's ids are their text.
    G = nx.Graph()
    G.add_edges_from([(5, 7), (7, 0)])
    kvrb.write(tmp_path / "a.kvrb", G)
    convert(tmp_path / "a.kvrb", tmp_path / "a.graphml")
    assert list(nx.read_graphml(tmp_path / "a.graphml").nodes) == ["5", "7", "0"]
    back = kvrb.to_networkx(kvrb.read(tmp_path / "a.graphml"), create_using=nx.Graph)
    assert list(back.nodes) == ["5", "7", "0"] and list(back.edges) == [("5", "7"), ("7", "0")]
