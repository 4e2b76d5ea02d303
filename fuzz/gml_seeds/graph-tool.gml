graph [
   node [
      id 0
      f nan
      name "é &<x"
      v "1, 2"
      w 1099511627776
   ]
   node [
      id 1
      f 1
      name "y"
      v ""
      w 1
   ]
   edge [
      id 0
      source 0
      target 1
   ]
]
