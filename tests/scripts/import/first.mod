let x = "first"
show("first ran\n")
