let x = "second"
show("second ran\n")
