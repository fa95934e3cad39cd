let x = "first x"
