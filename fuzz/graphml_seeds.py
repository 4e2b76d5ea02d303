#!/usr/bin/env python3
"""Writes the GraphML fuzz target's seeds: small documents in the shapes the
tools that write GraphML give them (yEd, networkx, igraph, graph-tool, Gephi,
SocNetV, our own writer's nested and flat forms), with what real documents
hold: kept XML, CDATA sections, comments, entities, ports, nested graphs,
non-ASCII text, CRLF line ends, a byte-order mark, tabs.

    python3 fuzz/graphml_seeds.py DIR
"""
import os
import random
import sys

GRAPHML = 'http://graphml.graphdrawing.org/xmlns'
XSI = 'http://www.w3.org/2001/XMLSchema-instance'
LOCATION = GRAPHML + ' http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd'


def lines(count, make):
    return ''.join(make(i) for i in range(count))


def networkx(rng):
    keys = ('  <key id="d0" for="node" attr.name="label" attr.type="string"/>\n'
            '  <key id="d1" for="node" attr.name="size" attr.type="double"/>\n'
            '  <key id="d2" for="edge" attr.name="weight" attr.type="double">\n'
            '    <default>1.0</default>\n  </key>\n')
    nodes = lines(30, lambda i: '    <node id="%d">\n      <data key="d0">n&amp;%d \u00e9</data>\n'
                  '      <data key="d1">%s</data>\n    </node>\n' % (i, i, rng.random() * 10))
    edges = lines(40, lambda i: '    <edge source="%d" target="%d">\n      <data key="d2">%d</data>\n'
                  '    </edge>\n' % (rng.randrange(30), rng.randrange(30), i))
    return ('<?xml version=\'1.0\' encoding=\'utf-8\'?>\n<graphml xmlns="%s" xmlns:xsi="%s" '
            'xsi:schemaLocation="%s">\n%s  <graph edgedefault="undirected">\n%s%s  </graph>\n</graphml>\n'
            % (GRAPHML, XSI, LOCATION, keys, nodes, edges))


def igraph(rng):
    keys = ('  <key id="v_name" for="node" attr.name="name" attr.type="string"/>\n'
            '  <key id="v_x" for="node" attr.name="x" attr.type="double"/>\n'
            '  <key id="e_w" for="edge" attr.name="w" attr.type="double"/>\n'
            '  <key id="g_title" for="graph" attr.name="title" attr.type="string"/>\n')
    nodes = lines(25, lambda i: '    <node id="n%d">\n      <data key="v_name">v%d</data>\n'
                  '      <data key="v_x">%g</data>\n    </node>\n' % (i, i, rng.uniform(-5, 5)))
    edges = lines(30, lambda i: '    <edge source="n%d" target="n%d">\n      <data key="e_w">%g</data>\n'
                  '    </edge>\n' % (rng.randrange(25), rng.randrange(25), rng.random()))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<graphml xmlns="%s"\n         xmlns:xsi="%s"\n'
            '         xsi:schemaLocation="%s">\n<!-- Created by igraph -->\n%s  <graph id="G" edgedefault="directed">\n'
            '    <data key="g_title">t &lt;1&gt;</data>\n%s%s  </graph>\n</graphml>\n'
            % (GRAPHML, XSI, LOCATION, keys, nodes, edges))


def graph_tool(rng):
    keys = ('  <key id="key0" for="graph" attr.name="name" attr.type="string" />\n'
            '  <key id="key1" for="node" attr.name="pos" attr.type="vector_float" />\n'
            '  <key id="key2" for="node" attr.name="deg" attr.type="int" />\n'
            '  <key id="key3" for="edge" attr.name="on" attr.type="boolean" />\n')
    nodes = lines(20, lambda i: '    <node id="n%d">\n      <data key="key1">%s, %s</data>\n'
                  '      <data key="key2">%d</data>\n    </node>\n'
                  % (i, float.hex(rng.random()), float.hex(rng.random()), i % 7))
    edges = lines(25, lambda i: '    <edge id="e%d" source="n%d" target="n%d">\n      <data key="key3">%s</data>\n'
                  '    </edge>\n' % (i, rng.randrange(20), rng.randrange(20), 'true' if i % 2 else 'false'))
    return ('<?xml version="1.0" encoding="utf-8"?>\n<graphml xmlns="%s"\n    xmlns:xsi="%s"\n'
            '    xsi:schemaLocation="%s">\n\n  <!-- property keys -->\n%s\n'
            '  <graph id="G" edgedefault="directed" parse.nodeids="canonical" parse.edgeids="canonical" '
            'parse.order="nodesfirst">\n\n    <data key="key0">g</data>\n%s%s  </graph>\n</graphml>\n'
            % (GRAPHML, XSI, LOCATION, keys, nodes, edges))


def yed(rng):
    head = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
            '<graphml xmlns="%s" xmlns:java="http://www.yworks.com/xml/yfiles-common/1.0/java" '
            'xmlns:sys="http://www.yworks.com/xml/yfiles-common/markup/primitives/2.0" '
            'xmlns:x="http://www.yworks.com/xml/yfiles-common/markup/2.0" xmlns:xsi="%s" '
            'xmlns:y="http://www.yworks.com/xml/graphml" xmlns:yed="http://www.yworks.com/xml/yed/3" '
            'xsi:schemaLocation="%s">\n' % (GRAPHML, XSI, LOCATION))
    keys = ('  <key attr.name="Description" attr.type="string" for="graph" id="d0"/>\n'
            '  <key for="port" id="d1" yfiles.type="portgraphics"/>\n'
            '  <key attr.name="url" attr.type="string" for="node" id="d2"/>\n'
            '  <key for="node" id="d3" yfiles.type="nodegraphics"/>\n'
            '  <key for="graphml" id="d4" yfiles.type="resources"/>\n'
            '  <key for="edge" id="d5" yfiles.type="edgegraphics"/>\n')

    def node(i):
        return ('    <node id="n%d">\n      <data key="d2"><![CDATA[http://x/%d?a=1&b=2]]></data>\n'
                '      <data key="d3">\n        <y:ShapeNode>\n          <y:Geometry height="30.0" width="30.0" '
                'x="%g" y="%g"/>\n          <y:Fill color="#FFCC00" transparent="false"/>\n'
                '          <y:NodeLabel alignment="center" autoSizePolicy="content">N\u00b0%d<y:LabelModel>'
                '<y:SmartNodeLabelModel distance="4.0"/></y:LabelModel></y:NodeLabel>\n'
                '          <y:Shape type="rectangle"/>\n        </y:ShapeNode>\n      </data>\n    </node>\n'
                % (i, i, rng.uniform(0, 500), rng.uniform(0, 500), i))

    group = ('    <node id="g0" yfiles.foldertype="group">\n      <graph edgedefault="directed" id="g0:">\n'
             + lines(4, lambda i: '        <node id="g0::n%d"/>\n' % i) + '      </graph>\n    </node>\n')
    edges = lines(12, lambda i: '    <edge id="e%d" source="n%d" target="n%d">\n      <data key="d5">\n'
                  '        <y:PolyLineEdge>\n          <y:Arrows source="none" target="standard"/>\n'
                  '        </y:PolyLineEdge>\n      </data>\n    </edge>\n'
                  % (i, rng.randrange(10), rng.randrange(10)))
    return (head + '  <!--Created by yEd 3.23-->\n' + keys + '  <graph edgedefault="directed" id="G">\n'
            '    <data key="d0" xml:space="preserve"/>\n' + lines(10, node) + group + edges +
            '  </graph>\n  <data key="d4">\n    <y:Resources/>\n  </data>\n</graphml>\n')


def gephi(rng):
    keys = ('<key attr.name="label" attr.type="string" for="node" id="label"/>\n'
            '<key attr.name="Modularity Class" attr.type="integer" for="node" id="modularity_class"/>\n'
            '<key attr.name="weight" attr.type="double" for="edge" id="weight"/>\n')
    nodes = lines(15, lambda i: '<node id="%d.0">\n<data key="label">\u0416%d</data>\n'
                  '<data key="modularity_class">%d</data>\n</node>\n' % (i, i, i % 3))
    edges = lines(20, lambda i: '<edge id="%d" source="%d.0" target="%d.0">\n<data key="weight">%d.0</data>\n</edge>\n'
                  % (i, rng.randrange(15), rng.randrange(15), i + 1))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<graphml xmlns="http://graphml.graphdrawing.org/xmlns">\n'
            + keys + '<graph edgedefault="undirected">\n' + nodes + edges + '</graph>\n</graphml>\n')


def socnetv(rng):
    nodes = lines(10, lambda i: '\t\t<node id="%d">\n\t\t\t<data key="d0">%d</data>\n\t\t</node>\n' % (i + 1, i))
    edges = lines(12, lambda i: '\t\t<edge id="e%d" directed="true" source="%d" target="%d">\n\t\t</edge>\n'
                  % (i, rng.randrange(1, 11), rng.randrange(1, 11)))
    return ('<?xml version="1.0" encoding="UTF-8"?> \n<!-- Created by SocNetV -->\n'
            '<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:xsi="%s " '
            'xsi:schemaLocation="%s">\n\t<key id="d0" for="node" attr.name="label" attr.type="string">\n'
            '\t\t<default></default>\n\t</key>\n\t<graph id="G" edgedefault="directed">\n%s%s\t</graph>\n</graphml>\n'
            % (XSI, LOCATION, nodes, edges))


def nested(rng):
    def graph(depth, prefix):
        inner = lines(3, lambda i: '%s<node id="%s%d"%s' % ('  ' * depth, prefix, i, '/>\n' if depth > 3 or i else
                                                            '>\n' + '  ' * depth + '<graph edgedefault="directed">\n'
                                                            + graph(depth + 1, '%s%d.' % (prefix, i)) +
                                                            '  ' * depth + '</graph></node>\n'))
        return inner + '%s<edge source="%s1" target="%s2"><data key="w">%d</data></edge>\n' % (
            '  ' * depth, prefix, prefix, depth)
    return ('<?xml version="1.0"?>\n<graphml xmlns="%s">\n<key id="w" for="edge" attr.name="w" attr.type="int"/>\n'
            '<graph edgedefault="directed">\n'
            '<node id="hub"><port name="north"/><port name="south"/></node>\n'
            % GRAPHML + graph(1, 'a') +
            '<edge source="hub" target="a1" sourceport="north"/>\n</graph>\n</graphml>\n')


def entities(rng):
    return ('<?xml version="1.0"?>\n<!DOCTYPE graphml [\n  <!ENTITY who "the &#x201C;team&#x201D;">\n'
            '  <!ENTITY shape "<y:Shape xmlns:y=\'urn:y\' type=\'oval\'/>">\n]>\n'
            '<graphml xmlns="%s">\n<key id="l" for="node" attr.name="label" attr.type="string"/>\n'
            '<key id="g" for="node" yfiles.type="nodegraphics"/>\n<graph edgedefault="directed">\n'
            % GRAPHML + lines(12, lambda i: '<node id="n%d"><data key="l">&who; #%d &#233;&#x1F600;</data>'
                              '<data key="g">&shape;</data></node>\n' % (i, i)) +
            '<?app keep this?>\n<edge source="n0" target="n1"/>\n</graph>\n</graphml>\n')


def kept_xml(rng):
    cdata = ''.join(rng.choice('abc<>&]\n ') for _ in range(700))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<graphml xmlns="%s" xmlns:y="urn:y">\n'
            '<key id="g" for="node" yfiles.type="nodegraphics"/>\n<key id="s" for="graph" attr.name="script" '
            'attr.type="string"/>\n<graph edgedefault="directed">\n<data key="s"><![CDATA[%s]]></data>\n'
            % (GRAPHML, cdata.replace(']]>', ']] >')) +
            lines(10, lambda i: '  <node id="n%d">\n    <data key="g">\n      <y:a k="%d"><![CDATA[x]]>'
                  '<![CDATA[y]]><!-- c --> t&amp;u<y:b/></y:a>\n    </data>\n  </node>\n' % (i, i)) +
            '</graph>\n</graphml>\n')


def crlf_bom(rng):
    return '\ufeff' + networkx(rng).replace('\n', '\r\n')


def flat(rng):
    # Our writer's flat form: memberships and the subgraph tree as data.
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<graphml xmlns="%s" xmlns:kvrb="urn:x-kvrb:graphml">\n'
            '  <key id="d0" for="graph" attr.name="kvrb.hierarchy" attr.type="string" kvrb:type="hierarchy"/>\n'
            '  <key id="d1" for="node" attr.name="kvrb.subgraphs" attr.type="string" kvrb:type="subgraphs"/>\n'
            '  <key id="d2" for="edge" attr.name="kvrb.subgraphs" attr.type="string" kvrb:type="subgraphs"/>\n'
            '  <graph id="G" edgedefault="directed">\n    <data key="d0">1:0 2:1 3:0</data>\n' % GRAPHML +
            lines(12, lambda i: '    <node id="n%d">\n      <data key="d1">%s</data>\n    </node>\n'
                  % (i, ['1', '2', '3', '1 3'][i % 4])) +
            lines(8, lambda i: '    <edge id="e%d" source="n%d" target="n%d">\n      <data key="d2">%d</data>\n'
                  '    </edge>\n' % (i, i, i + 4, 1 + i % 2)) + '  </graph>\n</graphml>\n')


SHAPES = [networkx, igraph, graph_tool, yed, gephi, socnetv, nested, entities, kept_xml, crlf_bom, flat]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(19)
    for make in SHAPES:
        with open(os.path.join(out, make.__name__ + '.graphml'), 'w', encoding='utf-8', newline='') as f:
            f.write(make(rng))


if __name__ == '__main__':
    main()
