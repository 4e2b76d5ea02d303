graph [
  big "1099511627776"
  node [
    id 0
    label "&#233;&#34;&#38;<x"
    w "1099511627776"
    f NAN
    g +INF
    s "a&#10;b"
    lst 1
    lst 2
    d [
      a 1
      b "x"
    ]
    b 1
  ]
  node [
    id 1
    label "y"
    w 1
    f 1.0
    g -0.0
    s ""
    lst "_networkx_list_start"
    lst 3
    d [
      a 2
    ]
    b 0
  ]
  edge [
    source 0
    target 1
    weight 1.5
  ]
]
