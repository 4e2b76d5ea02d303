// template bodies of MutableContainer
