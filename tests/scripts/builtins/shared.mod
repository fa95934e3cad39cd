let x = "module x"
func getx()
  return x
end
