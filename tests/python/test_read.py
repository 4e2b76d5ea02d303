"""kvrb.read: what the validating reader rebuilds, as Python sees it, and
files it refuses."""

import gc
import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import kvrb

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "golden.kvrb")


def test_lesmis_hierarchy(lesmis):
    h = kvrb.read(lesmis)
    assert (h.node_count, h.edge_count, len(h.subgraphs)) == (84, 254, 7)
    assert h.edges.shape == (254, 2) and h.edges.dtype == np.uint32
    assert h.attributes["name"] == "Les Miserables"
    tree = {sg.id: (sg.parent, len(sg.nodes), len(sg.edges)) for sg in h.subgraphs}
    assert tree[3] == (2, 7, 21) and tree[5] == (4, 4, 6)
    # A subgraph's edges join its own nodes.
    for sg in h.subgraphs:
        assert set(h.edges[sg.edges].ravel()) <= set(sg.nodes.tolist())
    names = {p.name: p for p in h.properties}
    label = names["label"]
    assert label.type == "string" and label.graph == 0
    assert label.dense_node_values()[2] == "Myriel"
    weight = names["weight"]
    assert weight.type == "int" and weight.edge_values.dtype == np.int32
    dense = weight.dense_edge_values()
    assert dense.shape == (254,) and (dense[weight.edge_indexes] == weight.edge_values).all()


def test_edges_are_a_view_that_keeps_the_file_alive(lesmis):
    edges = kvrb.read(lesmis).edges
    gc.collect()
    assert not edges.flags.writeable and not edges.flags.owndata
    assert edges.base is not None
    assert edges[0].tolist() == kvrb.read(lesmis).edges[0].tolist()


def test_bytes_and_path_read_alike(lesmis):
    data = lesmis.read_bytes()
    for source in (data, bytearray(data), memoryview(data), str(lesmis)):
        h = kvrb.read(source)
        assert (h.node_count, h.edge_count) == (84, 254)


@pytest.mark.parametrize("data, offset, says", [
    (b"", 0, "magic"),
    (bytes.fromhex("1b4c7922"), 4, ""),  # the magic number alone
    (b"XXXX" + bytes(12), 0, "magic"),
])
def test_bad_files_raise_format_error_with_offset(data, offset, says):
    with pytest.raises(kvrb.FormatError) as e:
        kvrb.read(data)
    assert e.value.offset == offset
    assert f"offset {offset}" in str(e.value) and says in str(e.value)
    assert isinstance(e.value, ValueError)


def test_cut_and_damaged_files_are_refused_cleanly(lesmis):
    # The reader's own tests refuse every prefix; here the refusals must
    # reach Python as FormatError, through every section of the file.
    data = lesmis.read_bytes()
    for n in np.linspace(0, len(data) - 1, 300).astype(int):
        with pytest.raises(kvrb.FormatError):
            kvrb.read(data[:n])
    # Damage: one byte inverted at many places. The file either still reads
    # (a value changed) or is refused; nothing else may happen.
    rng = np.random.default_rng(7)
    for at in rng.integers(0, len(data), 200):
        damaged = bytearray(data)
        damaged[at] ^= 0xff
        try:
            kvrb.read(bytes(damaged))
        except kvrb.FormatError as e:
            assert e.offset <= len(data)


def test_missing_file_and_folder_are_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        kvrb.read(tmp_path / "absent.kvrb")
    with pytest.raises(IsADirectoryError):
        kvrb.read(tmp_path)


def test_a_fifo_is_read_to_its_end(lesmis, tmp_path):
    fifo = tmp_path / "pipe.kvrb"
    os.mkfifo(fifo)
    # Another process writes it all at once and exits, as `cat file > fifo`
    # does: a reader that opened the FIFO, closed it and opened it again
    # would wait for a writer that never comes.
    writer = subprocess.Popen(["/bin/sh", "-c", 'cat "$0" > "$1"', str(lesmis), str(fifo)])

    def unstick():
        # Such a reader gets an empty FIFO after a while and fails, instead
        # of hanging the suite; with no reader waiting this opens nothing.
        try:
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass

    watchdog = threading.Timer(10, unstick)
    watchdog.daemon = True
    watchdog.start()
    try:
        h = kvrb.read(fifo)
    finally:
        watchdog.cancel()
        writer.wait()
    assert writer.returncode == 0
    assert (h.node_count, h.edge_count) == (84, 254)


def test_an_endless_device_is_refused_at_its_start():
    # /dev/zero is only read; it never ends, so only the signature check
    # before the rest is loaded lets this return.
    with pytest.raises(kvrb.FormatError, match="offset 0: not a .kvrb file"):
        kvrb.read("/dev/zero")


def test_non_contiguous_buffers_are_refused(lesmis):
    with pytest.raises(ValueError, match="contiguous"):
        kvrb.read(memoryview(lesmis.read_bytes())[::2])


def test_a_host_file_converts_with_every_property_and_attribute(lesmis):
    h = kvrb.read(lesmis)
    props = {p.name: p for p in h.properties}
    G = kvrb.to_networkx(h)
    assert G.is_multigraph() and not G.is_directed()  # the file marks it undirected
    assert (G.number_of_nodes(), G.number_of_edges()) == (84, 254)
    assert G.graph["name"] == "Les Miserables" and "kvrb.edgedefault" not in G.graph
    # Read from GraphML: the nodes are its ids, and an element has the values
    # its data gave (docs/identity.md).
    ids = props["kvrb.id"].dense_node_values()
    assert list(G.nodes) == ids and ids[2] == "Myriel"
    assert G.nodes["Myriel"] == {"label": "Myriel", "graphml.subgraph": kvrb.GraphRef(None)}
    assert G.nodes["group:digne"]["group"] is True
    # weight's default is 1: an edge without weight data (157 have some) has none.
    assert sum("weight" in data for _, _, data in G.edges(data=True)) == 157
    assert G.edges["Napoleon", "Myriel", 0] == {"graphml.subgraph": []}
    records = G.graph["kvrb_subgraphs"]
    assert [(r["id"], r["parent"], r["attributes"]["name"]) for r in records][:3] == [
        (1, 0, "Digne"), (2, 0, "Fantine's Paris"), (3, 2, "Tholomyes' party")]
    assert set(G.subgraph(records[0]["nodes"]).nodes) == {ids[i] for i in h.subgraphs[0].nodes.tolist()}

    g = kvrb.to_igraph(h)
    # An undirected igraph graph keeps each edge's ends in its own order.
    assert not g.is_directed() and [sorted(e) for e in g.get_edgelist()] == [sorted(e) for e in h.edges.tolist()]
    assert set(g.vs.attributes()) == {"kvrb.id", "label", "group", "graphml.subgraph"}
    assert set(g.es.attributes()) == {"weight", "graphml.subgraph"}
    assert g.vs[2]["group"] is None and g.vs[0]["group"] is True
    assert g["kvrb_subgraphs"][2]["nodes"] == h.subgraphs[2].nodes.tolist()

    # A file the host wrote says nothing of absent values: every element has
    # every property.
    host = kvrb.read(GOLDEN)
    names = {p.name for p in host.properties if p.graph == 0}
    assert all(set(data) == names for _, data in kvrb.to_networkx(host).nodes(data=True))
    assert set(kvrb.to_igraph(host).es.attributes()) == names

    t = kvrb.to_graph_tool(h)
    assert t.num_vertices() == 84 and not t.is_directed()
    assert t.vp["label"][t.vertex(2)] == "Myriel" and t.vp["group"].value_type() == "bool"
    assert t.ep["weight"].value_type() == "int32_t"
    assert t.vp["graphml.subgraph"].value_type() == "python::object"
    assert t.gp["name"] == "Les Miserables"


# Reads a bytearray of string records while a thread flips record lengths
# between their own and a huge one: a reader that looked at a length twice
# (to check it, then to copy) would copy past the buffer's end.
CHANGED_WHILE_READ = r"""
import sys, threading
import numpy as np
import kvrb

path = sys.argv[1]
kvrb.write(path, np.array([[0, 1]]), nodes=20000,
           node_properties={"s": np.array(["abcdefgh"] * 20000)})
data = bytearray(open(path, "rb").read())
record = b"\x08\x00\x00\x00abcdefgh"
lengths = [i for i in range(len(data)) if data.startswith(record, i)][::97]
assert len(lengths) > 100
stop = False

def flip():
    while not stop:
        for at in lengths:
            data[at:at + 4] = b"\xff\xff\xff\x7f"
            data[at:at + 4] = b"\x08\x00\x00\x00"

mutator = threading.Thread(target=flip)
mutator.start()
outcomes = set()
try:
    for _ in range(300):
        try:
            h = kvrb.read(data)
            outcomes.add("read")
        except kvrb.FormatError:
            outcomes.add("refused")
finally:
    stop = True
    mutator.join()
print(sorted(outcomes))
"""


def test_a_buffer_changed_during_the_read_never_faults(tmp_path):
    r = subprocess.run([sys.executable, "-c", CHANGED_WHILE_READ, str(tmp_path / "s.kvrb")],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr[-3000:]


def test_a_file_too_large_to_hold_is_refused_by_its_start(tmp_path):
    # Sparse zeros, more than this machine's memory: refused by its first
    # 8 bytes, never loaded.
    big = tmp_path / "zeros.kvrb"
    with open(big, "wb") as f:
        f.truncate(1 << 40)
    with pytest.raises(kvrb.FormatError, match="offset 0: not a .kvrb file"):
        kvrb.read(big)


def test_a_load_sees_only_its_own_bytes(tmp_path):
    # A load fills memory that an ended one left, so a file cut short after
    # the whole one (the same bytes up to the cut) must be refused, never
    # completed by what the whole one left there; loads in threads side by
    # side each get their own file. The files span several huge pages.
    count = 400000
    files = []
    for shift in range(4):
        ends = np.stack([np.arange(count) % 1000, (np.arange(count) * 7 + shift) % 1000], axis=1)
        files.append((tmp_path / f"g{shift}.kvrb", ends))
        kvrb.write(files[-1][0], ends, nodes=1000)
    data = files[0][0].read_bytes()
    for keep in (8, 4096, len(data) // 2, len(data) - 1):
        cut = tmp_path / "cut.kvrb"
        cut.write_bytes(data[:keep])
        for source in (cut, bytearray(data[:keep])):
            assert kvrb.read(files[0][0]).edge_count == count
            with pytest.raises(kvrb.FormatError):
                kvrb.read(source)
    for _ in range(3):
        got = [None] * len(files)

        def load(i):
            got[i] = kvrb.read(files[i][0]).edges.copy()
        threads = [threading.Thread(target=load, args=(i,)) for i in range(len(files))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for (_, ends), edges in zip(files, got):
            assert (edges == ends).all()
