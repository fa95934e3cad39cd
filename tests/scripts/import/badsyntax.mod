show("must not run\n")
let = 5
let ok = 1
