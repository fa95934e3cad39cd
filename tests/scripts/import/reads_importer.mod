show(onlyinmain)
