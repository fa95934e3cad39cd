show("must not run\n")
return 5
