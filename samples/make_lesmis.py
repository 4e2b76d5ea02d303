#!/usr/bin/env python3
"""Writes lesmis.graphml: Knuth's Les Miserables co-occurrence network (the
copy networkx ships), with a few groups of characters as nested graphs so
that the subgraph hierarchy shows.

Each group is a node holding a <graph>; a character belongs to the innermost
group that names it. Each edge is declared in the innermost graph holding
both its ends. Nodes carry a label and a boolean "group"; edges carry the
co-occurrence count as an int "weight"; graphs carry a "name".

    python3 samples/make_lesmis.py > samples/lesmis.graphml
"""
import re
import sys
import xml.etree.ElementTree as ET

import networkx as nx

NS = "http://graphml.graphdrawing.org/xmlns"

# (group id, name, parent group id or None, members)
GROUPS = [
    ("digne", "Digne", None,
     ["Myriel", "Napoleon", "MlleBaptistine", "MmeMagloire", "CountessDeLo",
      "Geborand", "Champtercier", "Cravatte", "Count", "OldMan"]),
    ("fantine", "Fantine's Paris", None, ["Fantine"]),
    ("tholomyes", "Tholomyes' party", "fantine",
     ["Tholomyes", "Listolier", "Fameuil", "Blacheville", "Favourite",
      "Dahlia", "Zephine"]),
    ("underworld", "Paris underworld", None, []),
    ("thenardiers", "Thenardier family", "underworld",
     ["Thenardier", "MmeThenardier", "Eponine", "Anzelma"]),
    ("minette", "Patron-Minette", "underworld",
     ["Gueulemer", "Babet", "Claquesous", "Montparnasse", "Brujon"]),
    ("abc", "Friends of the ABC", None,
     ["Enjolras", "Combeferre", "Prouvaire", "Feuilly", "Courfeyrac",
      "Bahorel", "Bossuet", "Joly", "Grantaire"]),
]


def label(name):
    """'MlleBaptistine' -> 'Mlle Baptistine', 'Woman1' -> 'Woman 1'."""
    return re.sub(r"(?<=[a-z])(?=[A-Z0-9])", " ", name)


def sub(parent, tag, **attrs):
    return ET.SubElement(parent, f"{{{NS}}}{tag}", {k.replace("_", "."): v for k, v in attrs.items()})


def data(parent, key, text):
    sub(parent, "data", key=key).text = text


def main():
    g = nx.les_miserables_graph()
    group_of = {}  # character -> innermost group id
    for gid, _, _, members in GROUPS:
        for m in members:
            group_of[m] = gid
    parent_of = {gid: parent for gid, _, parent, _ in GROUPS}

    def chain(gid):
        """The group and its ancestors, innermost first; [] for the root."""
        out = []
        while gid is not None:
            out.append(gid)
            gid = parent_of[gid]
        return out

    def common(a, b):
        ca, cb = chain(group_of.get(a)), chain(group_of.get(b))
        return next((x for x in ca if x in cb), None)

    ET.register_namespace("", NS)
    root = ET.Element(f"{{{NS}}}graphml")
    key = sub(root, "key", id="label", attr_name="label", attr_type="string")
    key.set("for", "node")
    key = sub(root, "key", id="group", attr_name="group", attr_type="boolean")
    key.set("for", "node")
    sub(key, "default").text = "false"
    key = sub(root, "key", id="weight", attr_name="weight", attr_type="int")
    key.set("for", "edge")
    sub(key, "default").text = "1"
    key = sub(root, "key", id="name", attr_name="name", attr_type="string")
    key.set("for", "graph")

    top = sub(root, "graph", id="lesmis", edgedefault="undirected")
    data(top, "name", "Les Miserables")
    graphs = {None: top}
    for gid, name, parent, _ in GROUPS:
        holder = sub(graphs[parent], "node", id="group:" + gid)
        data(holder, "label", name)
        data(holder, "group", "true")
        graphs[gid] = sub(holder, "graph", id="group:" + gid + ":", edgedefault="undirected")
        data(graphs[gid], "name", name)
    for n in g.nodes():
        node = sub(graphs[group_of.get(n)], "node", id=n)
        data(node, "label", label(n))
    for u, v, w in g.edges(data="weight"):
        edge = sub(graphs[common(u, v)], "edge", source=u, target=v)
        if w != 1:
            data(edge, "weight", str(w))

    ET.indent(root)
    sys.stdout.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    sys.stdout.write(ET.tostring(root, encoding="unicode"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
