let word = "from the module"
