Creator "igraph version 0.10.2"
Version 1
graph
[
  directed 0
  big 1099511627776
  node
  [
    id 0
    name "é&quot;&amp;<x"
    w 1099511627776
    s "a
b"
  ]
  node
  [
    id 1
    name "y"
    w 1
    f 1
    s ""
  ]
  edge
  [
    source 1
    target 0
  ]
]
