#!/usr/bin/env python3
"""GraphML through kvrb and back reads the same in networkx, igraph and graph-tool.

    peer_roundtrip.py KVRB SAMPLE_GRAPHML

Each fixture is written by a peer itself (networkx, igraph, graph-tool), or
by hand in yEd's style; kvrb converts it to .kvrb and that back to GraphML.
Every peer present then reads the source and the result, and must see the
same graph: the same nodes and edges in the same order, the same attributes
on each, with the same values and the same Python types (a value equal to a
key's default stays a value, a missing value stays missing, -0.0 keeps its
sign, doubles keep every digit). The yEd fixture and the bundled sample must
also come back as the same canonical XML. A peer that is not installed is
skipped; with none of them the script exits 77, a skip for CTest.
"""
import math
import os
import subprocess
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET

warnings.simplefilter("ignore")  # networkx warns on ports, as it should

PEERS = {}
for name in ("networkx", "igraph", "graph_tool.all"):
    try:
        PEERS[name.split(".")[0]] = __import__(name, fromlist=["_"])
    except ImportError:
        pass

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def kvrb(tool, *args):
    subprocess.run([tool, "-q", *args], check=True)


def through_kvrb(tool, src, work, name):
    mid, out = os.path.join(work, name + ".kvrb"), os.path.join(work, name + ".back.graphml")
    kvrb(tool, "convert", src, mid)
    kvrb(tool, "convert", mid, out)
    return out


def typed(v):
    """A value with its type, NaN and -0.0 told apart by their text."""
    if isinstance(v, float):
        return ("float", "nan" if math.isnan(v) else repr(v))
    if hasattr(v, "__len__") and not isinstance(v, (str, bytes)):
        return (type(v).__name__, [typed(x) for x in v])
    return (type(v).__name__, repr(v))


def typed_dict(d):
    return {k: typed(v) for k, v in d.items()}


# ==== What each peer reads ===================================================


def networkx_view(path):
    nx = PEERS["networkx"]
    g = nx.read_graphml(path)
    end = (lambda u, v: (u, v)) if g.is_directed() else (lambda u, v: tuple(sorted((u, v))))
    if g.is_multigraph():
        edges = [(end(u, v), k, typed_dict(d)) for u, v, k, d in g.edges(keys=True, data=True)]
    else:
        edges = [(end(u, v), typed_dict(d)) for u, v, d in g.edges(data=True)]
    return {
        "directed": g.is_directed(),
        "nodes": [(n, typed_dict(d)) for n, d in g.nodes(data=True)],
        "edges": sorted(edges, key=repr),
        "graph": typed_dict(g.graph),
    }


def igraph_view(path):
    ig = PEERS["igraph"]
    g = ig.Graph.Read_GraphML(path)
    edges = [e if g.is_directed() else tuple(sorted(e)) for e in g.get_edgelist()]
    return {
        "directed": g.is_directed(),
        "nodes": {a: [typed(x) for x in g.vs[a]] for a in sorted(g.vs.attributes())},
        "edges": edges,
        "edge attributes": {a: [typed(x) for x in g.es[a]] for a in sorted(g.es.attributes())},
        "graph": {a: typed(g[a]) for a in sorted(g.attributes())},
    }


def graph_tool_view(path):
    gt = PEERS["graph_tool"]
    g = gt.load_graph(path, fmt="graphml")

    def values(pm, items):
        out = []
        for x in items:
            v = pm[x]
            out.append(typed(list(v) if hasattr(v, "__len__") and not isinstance(v, str) else v))
        return out

    ends = [(int(e.source()), int(e.target())) for e in g.edges()]
    return {
        "directed": g.is_directed(),
        "vertices": g.num_vertices(),
        "edges": [e if g.is_directed() else tuple(sorted(e)) for e in ends],
        "vertex properties": {k: (p.value_type(), values(p, g.vertices())) for k, p in sorted(g.vp.items())},
        "edge properties": {k: (p.value_type(), values(p, g.edges())) for k, p in sorted(g.ep.items())},
        "graph properties": {k: (p.value_type(), typed(list(p[g]) if hasattr(p[g], "__len__") and not isinstance(p[g], str) else p[g])) for k, p in sorted(g.gp.items())},
    }


VIEWS = {"networkx": networkx_view, "igraph": igraph_view, "graph_tool": graph_tool_view}


def differences(a, b, where=""):
    """The first few places where two views differ."""
    if type(a) is not type(b):
        return [f"{where}: {a!r} became {b!r}"]
    if isinstance(a, dict):
        out = []
        for k in sorted(set(a) | set(b), key=repr):
            if k not in b:
                out.append(f"{where}/{k}: gone (was {a[k]!r})")
            elif k not in a:
                out.append(f"{where}/{k}: new ({b[k]!r})")
            else:
                out += differences(a[k], b[k], f"{where}/{k}")
        return out[:5]
    if isinstance(a, list) and len(a) == len(b):
        out = []
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, f"{where}[{i}]")
        return out[:5]
    return [] if a == b else [f"{where}: {a!r} became {b!r}"]


def same_for_peers(name, src, back, peers):
    for peer in peers:
        if peer not in PEERS:
            continue
        try:
            before = VIEWS[peer](src)
        except Exception:  # the peer cannot read the source either (networkx and graph-tool's vectors)
            continue
        try:
            after = VIEWS[peer](back)
        except Exception as e:
            failures.append(f"{name}: {peer} reads the source but not the result: {e}")
            continue
        for d in differences(before, after):
            failures.append(f"{name}, read by {peer}: {d}")


def canonical(path):
    return ET.canonicalize(from_file=path, strip_text=True)


def same_canonical_xml(name, src, back):
    a, b = canonical(src), canonical(back)
    if a != b:
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        failures.append(f"{name}: canonical XML differs at {at}: {a[max(0, at - 60):at + 60]!r} became {b[max(0, at - 60):at + 60]!r}")


# ==== Fixtures, each in its tool's own style =================================


def by_networkx(work):
    nx = PEERS["networkx"]
    g = nx.Graph(name="made by networkx", version=3, ratio=0.5, final=True)
    g.add_node("a", label="first", size=3, score=1.25, seen=True)
    g.add_node("b", label="", size=0, score=0.0, seen=False)  # values equal to the defaults
    g.add_node("c")  # no values at all
    g.add_node("d", label="séance <&> \"q\"\r\n\tend", score=-0.0)
    g.add_edge("a", "b", weight=0.1 + 0.2, kind="strong")
    g.add_edge("b", "c", weight=0.0)
    g.add_edge("c", "a", kind="")
    g.add_edge("d", "d", weight=1e-300)
    simple = os.path.join(work, "nx.graphml")
    nx.write_graphml(g, simple)
    m = nx.MultiDiGraph()
    m.add_edge("x", "y", key=0, w=1.5)
    m.add_edge("x", "y", key=1, w=2.5)  # networkx writes edge keys as ids: they repeat
    m.add_edge("y", "z", key=0)
    multi = os.path.join(work, "nx-multi.graphml")
    nx.write_graphml(m, multi)
    # graph-tool takes graph data written after the nodes, networkx's way,
    # for edge data; kvrb writes graph data first: not compared there.
    return [("networkx graph", simple, ["networkx", "igraph"]), ("networkx multigraph", multi, list(PEERS))]


def by_igraph(work):
    ig = PEERS["igraph"]
    g = ig.Graph([(0, 1), (1, 2), (2, 0), (0, 0)], directed=True)
    g["title"] = "made by igraph"
    g["scale"] = 1850.2102335828238
    g.vs["score"] = [1.5, 0.0, -0.0, 0.30000000000000004]
    g.vs["label"] = ["a", "", "c & d", "é"]
    g.vs["flag"] = [True, False, False, True]
    g.es["weight"] = [0.1, 0.0, 1e-300, 123456789.12345678]
    path = os.path.join(work, "igraph.graphml")
    g.write_graphml(path)
    return [("igraph graph", path, list(PEERS))]


def by_graph_tool(work):
    gt = PEERS["graph_tool"]
    g = gt.Graph(directed=False)
    g.add_vertex(3)
    g.add_edge(0, 1)
    g.add_edge(1, 2)
    vd = g.new_vp("vector<double>")
    vi = g.new_vp("vector<int>")
    vs = g.new_vp("vector<string>")
    sh = g.new_vp("short")
    fl = g.new_vp("bool")
    for v, (d, i, s) in zip(g.vertices(), [([0, 0.5], [0, 0], ["a0", "b"]), ([1, -0.0], [1, -1], ["a, b", ""]), ([], [], [])]):
        vd[v], vi[v], vs[v] = d, i, s
        sh[v] = int(v) - 1
        fl[v] = int(v) % 2 == 0
    g.vp["vd"], g.vp["vi"], g.vp["vs"], g.vp["sh"], g.vp["fl"] = vd, vi, vs, sh, fl
    w = g.new_ep("double")
    w.a = [0.25, 0.0]
    g.ep["w"] = w
    gv = g.new_gp("vector<double>")
    gv[g] = [1, 2]
    g.gp["gv"] = gv
    path = os.path.join(work, "graph-tool.graphml")
    g.save(path, fmt="graphml")
    return [("graph-tool graph", path, list(PEERS))]


YED = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:y="http://www.yworks.com/xml/graphml" xmlns:yed="http://www.yworks.com/xml/yed/3" xsi:schemaLocation="http://graphml.graphdrawing.org/xmlns http://www.yworks.com/xml/schema/graphml/1.1/ygraphml.xsd">
  <!--Created by hand, the way yEd writes-->
  <key attr.name="Description" attr.type="string" for="graph" id="d0"/>
  <key for="port" id="d1" yfiles.type="portgraphics"/>
  <key attr.name="url" attr.type="string" for="node" id="d4"/>
  <key for="node" id="d6" yfiles.type="nodegraphics"/>
  <key for="graphml" id="d7" yfiles.type="resources"/>
  <key attr.name="weight" attr.type="double" for="edge" id="d9">
    <default>1.0</default>
  </key>
  <key for="edge" id="d10" yfiles.type="edgegraphics"/>
  <graph edgedefault="directed" id="G">
    <data key="d0"/>
    <node id="n0">
      <data key="d4"><![CDATA[http://example.org/?a=1&b=<2>]]></data>
      <data key="d6">
        <y:ShapeNode>
          <y:Geometry height="30.0" width="40.0" x="10.0" y="-20.5"/>
          <y:Fill color="#FFCC00" transparent="false"/>
          <y:NodeLabel fontSize="12" visible="true">first &amp; <![CDATA[<last>]]></y:NodeLabel>
          <y:Shape type="rectangle"/>
        </y:ShapeNode>
      </data>
      <port name="north"/>
      <port name="south"/>
    </node>
    <node id="n1" yfiles.foldertype="group">
      <data key="d6">
        <y:ProxyAutoBoundsNode>
          <y:Realizers active="0">
            <y:GroupNode>
              <y:Geometry height="80.0" width="90.0" x="100.0" y="0.0"/>
              <y:NodeLabel>group</y:NodeLabel>
            </y:GroupNode>
          </y:Realizers>
        </y:ProxyAutoBoundsNode>
      </data>
      <graph edgedefault="directed" id="n1:">
        <node id="n1::n0">
          <data key="d4"/>
        </node>
        <node id="n1::n1"/>
      </graph>
    </node>
    <edge id="e0" source="n0" target="n1::n0" sourceport="south">
      <data key="d9">2.5</data>
      <data key="d10">
        <y:PolyLineEdge>
          <y:Path sx="0.0" sy="15.0" tx="0.0" ty="0.0">
            <y:Point x="30.0" y="40.0"/>
          </y:Path>
          <y:Arrows source="none" target="standard"/>
        </y:PolyLineEdge>
      </data>
    </edge>
    <edge id="e0" source="n1::n1" target="n0" directed="false" targetport="north"/>
  </graph>
  <data key="d7">
    <y:Resources/>
  </data>
</graphml>
"""


def by_hand(work):
    path = os.path.join(work, "yed.graphml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(YED)
    return path


def main():
    if not PEERS:
        print("none of networkx, igraph, graph-tool is installed: skipped")
        return 77
    tool, sample = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        fixtures = []
        if "networkx" in PEERS:
            fixtures += by_networkx(work)
        if "igraph" in PEERS:
            fixtures += by_igraph(work)
        if "graph_tool" in PEERS:
            fixtures += by_graph_tool(work)
        for i, (name, src, peers) in enumerate(fixtures):
            back = through_kvrb(tool, src, work, f"f{i}")
            same_for_peers(name, src, back, peers)
        yed = by_hand(work)
        back = through_kvrb(tool, yed, work, "yed")
        same_canonical_xml("yEd diagram", yed, back)
        same_for_peers("yEd diagram", yed, back, ["networkx"])
        back = through_kvrb(tool, sample, work, "sample")
        same_canonical_xml("the sample", sample, back)
        same_for_peers("the sample", sample, back, PEERS)
    for f in failures:
        print("FAIL:", f)
    print(f"peers {', '.join(sorted(PEERS))}: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
