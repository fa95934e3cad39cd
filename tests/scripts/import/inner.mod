show("inner runs\n")
let y = "inner y"
