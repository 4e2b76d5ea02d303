"""kvrb.write: through the plugin, from numpy arrays and hierarchies, with
every host value type; output that appears only when whole; clear errors."""

import gzip
import io
import os
import signal
import subprocess
import sys

import numpy as np
import pytest

import kvrb
from kvrb import _describe as d


def test_hierarchy_written_again_is_the_same_file(lesmis, tmp_path):
    out = tmp_path / "again.kvrb"
    kvrb.write(out, kvrb.read(lesmis))
    assert out.read_bytes() == lesmis.read_bytes()


def test_numpy_edges_and_property_arrays(tmp_path):
    edges = np.array([[0, 1], [1, 2], [2, 0], [3, 3]], dtype=np.int64)
    kvrb.write(tmp_path / "a.kvrb", edges, nodes=5,
               node_properties={"rank": np.arange(5, dtype=np.int32), "big": np.full(5, 2**40),
                                "label": np.array(["a", "", "é", "d", "e"])},
               edge_properties={"w": np.array([0.5, -0.0, np.nan, 2.0]), "on": np.array([True, False, True, True])})
    h = kvrb.read(tmp_path / "a.kvrb")
    assert (h.node_count, h.edge_count) == (5, 4)
    assert h.edges.tolist() == edges.tolist()
    p = {p.name: p for p in h.properties}
    assert {n: p[n].type for n in p} == {"rank": "int", "big": "long", "label": "string", "w": "double", "on": "bool"}
    assert p["rank"].dense_node_values().tolist() == [0, 1, 2, 3, 4]
    assert p["rank"].node_indexes.tolist() == [1, 2, 3, 4]  # 0 is the default
    assert p["big"].dense_node_values().dtype == np.int64
    assert p["label"].dense_node_values() == ["a", "", "é", "d", "e"]
    w = p["w"].dense_edge_values()
    assert w[0] == 0.5 and np.signbit(w[1]) and np.isnan(w[2])
    assert p["on"].dense_edge_values().tolist() == [True, False, True, True]


def test_bool_arrays_holding_other_bytes_read_as_true(tmp_path):
    flags = np.array([0, 1, 2, 255], dtype=np.uint8).view(np.bool_)
    kvrb.write(tmp_path / "b.kvrb", np.zeros((0, 2), dtype=np.uint32), nodes=4, node_properties={"f": flags})
    assert kvrb.read(tmp_path / "b.kvrb").properties[0].dense_node_values().tolist() == [False, True, True, True]


def described(type, node_default, edge_default, node_values, edge_values):
    desc = d.Description(3, np.array([[0, 1], [1, 2]]))
    desc.subgraphs.append((1, 0, np.array([0, 1], dtype=np.uint32), np.array([0], dtype=np.uint32), {}))
    desc.add_property("p", 0, type, node_default, edge_default, np.array([0, 2], dtype=np.uint32), node_values,
                      np.array([1], dtype=np.uint32), edge_values)
    return kvrb._build_description(desc)


# Every host value type: defaults and values go in and come back as given.
TYPES = [
    ("bool", False, True, [True, True], [False]),
    ("int", -1, 7, [2**31 - 1, -2**31], [0]),
    ("long", 0, 1, [2**63 - 1, -2**63], [5]),
    ("double", 1.5, -0.0, [float("inf"), 0.0], [float("-inf")]),
    ("string", "", "x", ["é\x00", "日本"], [""]),
    ("color", (0, 0, 0, 255), (1, 2, 3, 4), [(255, 0, 0, 255), (0, 0, 0, 0)], [(9, 9, 9, 9)]),
    ("layout", (0.0, 0.0, 0.0), [], [(1.5, 2.0, -3.0), (0.0, -0.0, 0.5)], [[(1.0, 2.0, 3.0), (4.0, 5.0, 6.0)]]),
    ("size", (1.0, 1.0, 1.0), (2.0, 2.0, 2.0), [(0.5, 0.5, 0.5), (3.0, 2.0, 1.0)], [(1.0, 2.0, 4.0)]),
    ("vector<double>", [], [1.0], [[1.0, -0.0], [5.0]], [[2.0, 3.0]]),
    ("vector<string>", [], ["a"], [["", "é"], ["x"]], [[]]),
    ("graph", None, [], [1, 0], [[0, 1]]),
]


@pytest.mark.parametrize("type, node_default, edge_default, node_values, edge_values", TYPES,
                         ids=[t[0] for t in TYPES])
def test_every_value_type_goes_through_the_plugin(type, node_default, edge_default, node_values, edge_values,
                                                  tmp_path):
    kvrb.write(tmp_path / "t.kvrb", described(type, node_default, edge_default, node_values, edge_values))
    p = kvrb.read(tmp_path / "t.kvrb").properties[0]
    assert p.type == type
    got = [d.plain([p.node_default])[0], d.plain([p.edge_default])[0], d.plain(p.node_values), d.plain(p.edge_values)]
    want = [d.plain([node_default])[0], d.plain([edge_default])[0], node_values, edge_values]
    if type == "layout":  # bends come back as rows
        want[3] = [[list(b) for b in v] for v in edge_values]
        got[1] = list(got[1])
    assert repr(got) == repr(want)
    assert p.node_indexes.tolist() == [0, 2] and p.edge_indexes.tolist() == [1]


def test_every_host_type_has_its_registry_form():
    # A type the host gains is tested above too; node values come in the
    # registry's dtype, or as a list where it names none.
    registry = kvrb._kvrb.property_types()
    assert sorted(registry) == sorted(t[0] for t in TYPES)
    for type, node_default, edge_default, node_values, edge_values in TYPES:
        h = described(type, node_default, edge_default, node_values, edge_values)
        prop = next(q for q in h.properties if q.name == "p")
        dtype = registry[type][1]
        if dtype:
            assert prop.node_values.dtype == np.dtype(dtype), type
        else:
            assert isinstance(prop.node_values, list), type


@pytest.mark.parametrize("type, value, says", [
    ("int", 2**31, "within 32 bits"), ("bool", 1, "a bool"), ("double", "x", "a float"),
    ("color", (1, 2, 3), "colour"), ("color", (1, 2, 3, 256), "colour"), ("string", b"x", "a str"),
    ("graph", 9, "no graph has id 9"), ("layout", "abc", "point"),
])
def test_values_of_the_wrong_kind_are_refused(type, value, says):
    default = {"graph": None, "layout": (0, 0, 0), "color": (0, 0, 0, 0)}.get(type, d.TYPE_DEFAULTS.get(type))
    edge_default = [] if type in ("graph", "layout") else default
    with pytest.raises(ValueError, match=says):
        described(type, default, edge_default, [value, value], [edge_default])


@pytest.mark.parametrize("change, says", [
    (lambda desc: setattr(desc, "edges", np.array([[0, 9]], dtype=np.uint32)), "edge 0 names node 9"),
    (lambda desc: desc.subgraphs.append((0, 0, [], [], {})), "from 1 to"),
    (lambda desc: desc.subgraphs.append((5, 4, [], [], {})), "no graph has id 4"),
    (lambda desc: desc.subgraphs.append((5, 0, [7], [], {})), "index 7 is not below 3"),
    (lambda desc: desc.subgraphs.append((5, 0, np.array([[1, 3]], dtype=np.uint32), [], {})),
     "nodes: run 1 \\+ 3 is not below 3"),
    (lambda desc: desc.add_property("p", 0, "nosuchtype"), "nosuchtype"),
    (lambda desc: desc.add_property("q", 0, "int", node_indexes=[0], node_values=[1, 2]), "expected a sequence of 1"),
    (lambda desc: desc.attributes.update(bad=(1, 2)), "attribute 'bad'"),
    (lambda desc: desc.attributes.update(n=kvrb.Node(3)), "attribute 'n': node 3 is not in the graph, which has 3"),
    (lambda desc: desc.attributes.update(e=[kvrb.Edge(0), kvrb.Edge(1)]), "edge 1 is not in the graph"),
    (lambda desc: desc.attributes.update(n=kvrb.Node(4294967295)), "node 4294967295 is not in the graph"),
    (lambda desc: desc.add_property("g", 0, "graph", None, [], [], [], [0], [[0, 5]]), "edge 5 is not in the graph"),
])
def test_bad_descriptions_are_refused_with_a_reason(change, says):
    desc = d.Description(3, np.array([[0, 1]]))
    change(desc)
    with pytest.raises(ValueError, match=says):
        kvrb._build_description(desc)


def test_a_failed_write_leaves_the_old_file_and_no_temporary(tmp_path):
    out = tmp_path / "keep.kvrb"
    out.write_bytes(b"old")
    with pytest.raises(ValueError):
        kvrb.write(out, np.array([[0, 1]]), node_properties={"x": np.array([object(), 1], dtype=object)})
    with pytest.raises(OSError):
        kvrb.write(tmp_path / "no" / "such" / "dir.kvrb", np.array([[0, 1]]))
    assert out.read_bytes() == b"old"
    assert sorted(os.listdir(tmp_path)) == ["keep.kvrb"]
    kvrb.write(out, np.array([[0, 1]]))
    assert kvrb.read(out).edge_count == 1 and sorted(os.listdir(tmp_path)) == ["keep.kvrb"]


def test_bitmap_directory_is_replaced_by_the_marker_and_back(tmp_path):
    desc = d.Description(2, np.zeros((0, 2)))
    desc.add_property("viewTexture", 0, "string", node_indexes=[0, 1],
                      node_values=["/my/bitmaps/t.png", "/elsewhere/t.png"], edge_indexes=[], edge_values=[])
    kvrb.write(tmp_path / "b.kvrb", kvrb._build_description(desc), bitmap_dir="/my/bitmaps")
    data = (tmp_path / "b.kvrb").read_bytes()
    assert b"KavroBitmapDir/t.png" in data and b"/my/bitmaps" not in data
    values = kvrb.read(data, bitmap_dir="/yours/").properties[0].node_values
    assert values == ["/yours/t.png", "/elsewhere/t.png"]


VIEW_PATHS = ["/opt/bm/wood.png", "x:/opt/bm/a.png", "/opt/bm/a.png;/opt/bm/b.png", "plain.png", "/x/opt/bm",
              "opt/bm/c.png", ""]


@pytest.mark.parametrize("bitmap_dir", ["", "/opt/bm", "/opt/bm/", "/", "opt/bm/"])
def test_the_kvrb_command_and_python_write_the_same_file(tmp_path, bitmap_dir):
    # The same graph from GraphML through the command, and read back in
    # Python and written again: the same bytes for the same directory.
    data = "".join(f'<node id="n{i}"><data key="t">{v}</data></node>' for i, v in enumerate(VIEW_PATHS))
    (tmp_path / "g.graphml").write_text(
        '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">'
        '<key id="t" for="node" attr.name="viewTexture" attr.type="string"/>'
        f'<key id="f" for="edge" attr.name="viewFont" attr.type="string"><default>/opt/bm/f.ttf</default></key>'
        f'<graph edgedefault="directed">{data}<edge source="n0" target="n1"><data key="f">font.ttf</data></edge>'
        '</graph></graphml>')
    tool = os.environ["KVRB_TOOL"]

    def convert(out, directory):
        subprocess.run([tool, "convert", str(tmp_path / "g.graphml"), str(out), "--bitmap-dir", directory],
                       capture_output=True, check=True)

    # A directory that no text holds leaves every text as it is.
    convert(tmp_path / "plain.kvrb", "/nowhere/")
    h = kvrb.read(tmp_path / "plain.kvrb", bitmap_dir="/nowhere/")
    texture = next(p for p in h.properties if p.name == "viewTexture")
    assert texture.node_values == [v for v in VIEW_PATHS if v]
    convert(tmp_path / "cli.kvrb", bitmap_dir)
    kvrb.write(tmp_path / "py.kvrb", h, bitmap_dir=bitmap_dir)
    assert (tmp_path / "py.kvrb").read_bytes() == (tmp_path / "cli.kvrb").read_bytes()


@pytest.mark.parametrize("bitmap_dir, values", [
    ("", ["wood.png", "x:a.png", "KavroBitmapDir/b.png"]),
    ("/opt/bm", ["/opt/bm/wood.png", "x:/opt/bm/a.png", "/opt/bm/KavroBitmapDir/b.png"]),
    ("/opt/bm/", ["/opt/bm/wood.png", "x:/opt/bm/a.png", "/opt/bm/KavroBitmapDir/b.png"]),
])
def test_reading_puts_the_directory_in_place_of_the_first_marker(tmp_path, bitmap_dir, values):
    desc = d.Description(3, np.zeros((0, 2)))
    desc.add_property("viewTexture", 0, "string", node_indexes=[0, 1, 2],
                      node_values=["/m/wood.png", "x:/m/a.png", "/m/KavroBitmapDir/b.png"],
                      edge_indexes=[], edge_values=[])
    kvrb.write(tmp_path / "m.kvrb", kvrb._build_description(desc), bitmap_dir="/m/")
    assert kvrb.read(tmp_path / "m.kvrb", bitmap_dir=bitmap_dir).properties[0].node_values == values


def test_a_missing_plugin_is_a_clear_error(tmp_path):
    # In a process of its own: a loaded plugin stays loaded.
    script = "import kvrb, numpy\nkvrb.write('out.kvrb', numpy.array([[0, 1]]))\n"
    env = dict(os.environ, KVRB_PLUGIN_DIR=str(tmp_path))
    r = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 1 and "RuntimeError: cannot load the plugin" in r.stderr
    assert not (tmp_path / "out.kvrb").exists()


def test_wrong_inputs_are_type_errors(tmp_path):
    with pytest.raises(TypeError, match="cannot write a builtins.dict"):
        kvrb.write(tmp_path / "x.kvrb", {"edges": []})
    with pytest.raises(ValueError, match=r"\(E, 2\)"):
        kvrb.write(tmp_path / "x.kvrb", np.zeros((3, 3), dtype=int))


def test_attribute_values_of_every_host_type_come_back(tmp_path):
    attributes = {"node": kvrb.Node(2), "edge": kvrb.Edge(0), "nodes": [kvrb.Node(0), kvrb.Node(1)],
                  "edges": [kvrb.Edge(0)], "u": np.uint32(7), "f": np.float32(0.5), "l": np.int64(3),
                  "nested": {"deeper": {"s": "x"}}}
    desc = d.Description(3, np.array([[0, 1]]))
    desc.attributes = attributes
    kvrb.write(tmp_path / "a.kvrb", kvrb._build_description(desc))
    h = kvrb.read(tmp_path / "a.kvrb")
    assert h.attributes == {**attributes, "l": 3}
    assert h.root.attribute_types == {"node": "node", "edge": "edge", "nodes": "vector<node>", "edges": "vector<edge>",
                                      "u": "unsigned int", "f": "float", "l": "long", "nested": "DataSet"}
    # The invalid handle goes only where there is no element it could be.
    empty = d.Description(0, np.zeros((0, 2)))
    empty.attributes = {"none": kvrb.Node(4294967295)}
    kvrb.write(tmp_path / "e.kvrb", kvrb._build_description(empty))
    assert kvrb.read(tmp_path / "e.kvrb").attributes == {"none": kvrb.Node(4294967295)}


# kvrb.read takes bytes as the file's content, kvrb.write as its name.
@pytest.mark.parametrize("name, error, says", [
    # As open() takes them: a NUL would cut the name short.
    ("real.kvrb\0other", ValueError, "embedded null byte"),
    (b"real.kvrb\0other", ValueError, "embedded null byte"),
    ("", FileNotFoundError, "No such file or directory: ''"),
])
def test_paths_that_name_no_file_are_refused_as_open_refuses_them(name, error, says, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    kvrb.write("real.kvrb", np.array([[0, 1]]))
    for format in (None, "graphml"):
        if isinstance(name, str):
            with pytest.raises(error, match=says):
                kvrb.read(name, format=format)
        with pytest.raises(error, match=says):
            kvrb.write(name, np.array([[0, 1], [1, 0]]), format=format)
    assert os.listdir(tmp_path) == ["real.kvrb"] and kvrb.read("real.kvrb").edge_count == 1


@pytest.mark.parametrize("name", [b"\xff\xfe.kvrb", os.fsdecode(b"\xff\xfe.kvrb")])
def test_names_that_are_not_utf8_are_file_names_like_any(name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    kvrb.write(name, np.array([[0, 1]]))
    assert os.listdir(b".") == [b"\xff\xfe.kvrb"]
    assert kvrb.read(os.fsdecode(name)).edge_count == 1


@pytest.mark.parametrize("nodes, error, says", [
    (-1, ValueError, "nodes: expected a node count from 0 to 4294967295, got -1"),
    (2**32, ValueError, "nodes: expected a node count"),
    (1.5, TypeError, "integer"),
    (1, ValueError, "edge 0 names node 1, but there are 1 nodes"),
])
def test_a_node_count_that_cannot_be_is_refused_by_name(nodes, error, says):
    with pytest.raises(error, match=says):
        kvrb.from_arrays(np.array([[0, 1]]), nodes=nodes)


# Writes to a FIFO that no one reads, so the write waits in open(); the
# parent interrupts it with SIGINT once it is there.
WAITS_ON_A_FIFO = r"""
import sys
import numpy as np
import kvrb

kvrb.write(sys.argv[1] + ".first", np.array([[0, 1]]))  # the plugin is loaded
print("ready", flush=True)
try:
    kvrb.write(sys.argv[1], np.array([[0, 1]]))
except KeyboardInterrupt as e:
    print("KeyboardInterrupt", repr(e.__context__))
except BaseException as e:
    print("other", repr(e))
"""


def test_ctrl_c_while_waiting_on_a_fifo_is_a_clean_keyboard_interrupt(tmp_path):
    fifo = tmp_path / "out.kvrb"
    os.mkfifo(fifo)
    child = subprocess.Popen([sys.executable, "-c", WAITS_ON_A_FIFO, str(fifo)], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        # Then it waits in the FIFO's open(): the system call openat, 257
        # on x86-64 (56 on arm64), shows in /proc while it waits.
        for _ in range(2000):
            try:
                with open(f"/proc/{child.pid}/syscall") as f:
                    if f.read().split()[0] in ("257", "56"):
                        break
            except OSError:
                pass
            subprocess.run(["sleep", "0.01"])
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
    assert out.strip() == "KeyboardInterrupt None"
    assert fifo.is_fifo() and sorted(os.listdir(tmp_path)) == ["out.kvrb", "out.kvrb.first"]


class KeptBytesIO(io.BytesIO):
    """A BytesIO whose bytes outlive its `with`, as a file's do."""
    def close(self):
        self.seek(0)


def file_objects(kind, tmp_path):
    """(open for writing, open for reading) of one kind of binary file object."""
    if kind == "BytesIO":
        memory = KeptBytesIO()
        return lambda: memory, lambda: memory
    if kind == "file":
        return lambda: open(tmp_path / "f", "wb"), lambda: open(tmp_path / "f", "rb")
    return lambda: gzip.open(tmp_path / "f.gz", "wb"), lambda: gzip.open(tmp_path / "f.gz", "rb")


@pytest.mark.parametrize("format", [None, "graphml"])
@pytest.mark.parametrize("kind", ["BytesIO", "file", "gzip"])
def test_binary_file_objects_are_written_and_read(kind, format, tmp_path):
    opener_w, opener_r = file_objects(kind, tmp_path)
    graph = kvrb.from_arrays(np.array([[0, 1], [1, 2]]), node_properties={"s": np.array(["a", "b", "c"])})
    with opener_w() as f:
        f.write(b"head:")  # the graph goes where the file stands
        kvrb.write(f, graph, format=format)
    with opener_r() as f:
        assert f.read(5) == b"head:"
        h = kvrb.read(f, format=format)
    assert h.edges.tolist() == [[0, 1], [1, 2]]
    assert {p.name: p.dense_node_values() for p in h.properties}["s"] == ["a", "b", "c"]
    kvrb.write(tmp_path / ("plain" + ("." + format if format else ".kvrb")), graph)
    with opener_r() as f:
        f.read(5)
        assert f.read() == (tmp_path / ("plain" + ("." + format if format else ".kvrb"))).read_bytes()


def test_a_text_file_object_is_refused_and_a_failed_write_writes_nothing(tmp_path):
    with pytest.raises(TypeError, match="binary file object"):
        kvrb.read(io.StringIO("not bytes"))
    out = io.BytesIO()
    with pytest.raises(ValueError):
        kvrb.write(out, np.array([[0, 1]]), node_properties={"x": np.array([object(), 1], dtype=object)})
    assert out.getvalue() == b""
