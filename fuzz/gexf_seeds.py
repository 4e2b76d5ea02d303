"""Writes GEXF documents in the shapes Gephi and networkx write, one file
each, into the folder given: seeds for the GEXF fuzz target."""
import pathlib
import sys

HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n'
SEEDS = {
    "attributes": HEAD + (
        '<gexf xmlns="http://gexf.net/1.3" xmlns:viz="http://gexf.net/1.3/viz" version="1.3">\n'
        ' <graph mode="static" defaultedgetype="directed">\n'
        '  <attributes class="node"><attribute id="0" title="score" type="double"><default>0.5</default></attribute>\n'
        '   <attribute id="1" title="kind" type="string"/><attribute id="2" title="tags" type="liststring"/></attributes>\n'
        '  <attributes class="edge"><attribute id="w" title="weight2" type="float"/></attributes>\n'
        '  <nodes count="3">\n'
        '   <node id="a" label="A"><attvalues><attvalue for="0" value="1.5"/><attvalue for="1" value="x"/>'
        '<attvalue for="2" value="[p, q]"/></attvalues>'
        '<viz:color r="255" g="0" b="10" a="0.5"/><viz:position x="1.0" y="-2" z="0"/><viz:size value="3"/>'
        '<viz:shape value="disc"/></node>\n'
        '   <node id="b" label="B"/><node id="c"/>\n'
        '  </nodes>\n'
        '  <edges count="2"><edge id="0" source="a" target="b" weight="2.5" label="ab">'
        '<attvalues><attvalue for="w" value="1"/></attvalues></edge>\n'
        '   <edge id="1" source="b" target="c" type="undirected"/></edges>\n'
        ' </graph>\n</gexf>\n'),
    "hierarchy": HEAD + (
        '<gexf xmlns="http://www.gexf.net/1.2draft" version="1.2"><graph defaultedgetype="undirected">\n'
        ' <nodes><node id="g" label="group"><nodes><node id="1"/><node id="2"><nodes><node id="3"/></nodes></node>'
        '</nodes></node><node id="4" pid="g"/></nodes>\n'
        ' <edges><edge source="1" target="3"/><edge source="4" target="1"/></edges>\n'
        '</graph></gexf>\n'),
    "gephi": HEAD + (
        '<gexf xmlns="http://www.gexf.net/1.1draft" version="1.1"><meta lastmodifieddate="2009-03-20">'
        '<creator>Gephi</creator><description>d</description></meta>\n'
        ' <graph mode="static" defaultedgetype="directed" timeformat="double">\n'
        '  <attributes class="node"><attribute id="0" title="n" type="integer"/></attributes>\n'
        '  <nodes><node id="0" label="zero"><attvalues><attvalue for="0" value="3"/>'
        '</attvalues></node><node id="1" label="one"/></nodes>\n'
        '  <edges><edge id="0" source="0" target="1"/><edge id="1" source="0" target="0"/></edges>\n'
        ' </graph>\n</gexf>\n'),
}

out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
for name, text in SEEDS.items():
    (out / f"{name}.gexf").write_text(text)
