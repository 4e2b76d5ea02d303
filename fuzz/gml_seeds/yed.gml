Creator "yFiles"
Version "2.17"
graph
[
  hierarchic 1
  label ""
  directed 1
  node
  [
    id 0
    label "Group"
    graphics
    [
      x 100.0
      y 80.0
      w 200.0
      h 120.0
      type "roundrectangle"
      fill "#F5F5F5"
      outline "#000000"
    ]
    LabelGraphics
    [
      text "Group"
      fill "#EBEBEB"
      fontSize 15
      anchor "t"
    ]
    isGroup 1
  ]
  node
  [
    id 1
    label "a"
    graphics
    [
      x 60.0
      y 90.0
      w 30.0
      h 30.0
      type "ellipse"
      fill "#FFCC00AA"
    ]
    gid 0
  ]
  node
  [
    id 2
    label "b"
    graphics [ x 140.0 y 90.0 w 30.0 h 30.0 ]
    gid 0
  ]
  edge
  [
    source 1
    target 2
    graphics
    [
      fill "#000000"
      targetArrow "standard"
      Line [ point [ x 60.0 y 90.0 ] point [ x 100.0 y 40.0 ] point [ x 140.0 y 90.0 ] ]
    ]
  ]
]
