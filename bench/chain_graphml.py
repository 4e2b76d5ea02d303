#!/usr/bin/env python3
"""Writes the nesting chain as GraphML: the graph at depth d holds two nodes,
a<d> and b<d>, and an edge a<d> -> b<d>, and b<d> holds the graph of depth
d + 1, down to depth DEPTH - 1 (the top-level graph is depth 0).

Usage: chain_graphml.py DEPTH OUT
"""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    depth = int(sys.argv[1])
    if depth < 1:
        sys.exit("DEPTH must be at least 1")
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<graphml xmlns="http://graphml.graphdrawing.org/xmlns">\n')
        # Opening tags all the way down, then the edges on the way back up,
        # each after the node that holds the deeper graph.
        for d in range(depth):
            out.write('<graph id="g%d" edgedefault="directed">'
                      '<node id="a%d"/><node id="b%d">\n' % (d, d, d))
        for d in reversed(range(depth)):
            out.write('</node><edge source="a%d" target="b%d"/></graph>\n' % (d, d))
        out.write("</graphml>\n")


if __name__ == "__main__":
    main()
