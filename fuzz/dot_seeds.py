"""Writes DOT documents in the shapes Graphviz's users write, one file each,
into the folder given: seeds for the DOT fuzz target."""
import pathlib
import sys

SEEDS = {
    "plain": "digraph G { a -> b -> c; b -> d [label=\"x\", weight=2]; }\n",
    "undirected": "strict graph { a -- b; b -- a; a -- a [key=k] }\n",
    "clusters": (
        "digraph {\n  node [shape=box, style=filled, fillcolor=\"#ffcc00\"];\n"
        "  subgraph cluster_0 { label=\"zero\"; a; b -> c; subgraph cluster_1 { d } }\n"
        "  subgraph cluster_0 { e }\n  {rank=same; f g} -> a;\n}\n"
    ),
    "ports": "digraph { node [shape=record]; r [label=\"<p>a|<q>b\"]; r:p:n -> s:w; s -> r:q }\n",
    "strings": (
        "digraph \"quoted \\\"name\\\"\" {\n  \"a\\\\b\" [label=\"line\\nnext\" + \" more\"];\n"
        "  h [label=<<b>bold</b> <i>x</i>>];\n  -1.5 -> .5 -> 7;\n}\n"
    ),
    "defaults": (
        "graph { edge [color=red]; a -- b; subgraph s { edge [color=blue]; node [pos=\"1,2!\"]; c -- d } "
        "e -- f; subgraph s { g } }\n"
    ),
    "comments": "/* c */ digraph { // x\n# y\n a -> b; a, b -> {c d} } @\n",
}

out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
for name, text in SEEDS.items():
    (out / f"{name}.dot").write_text(text)
