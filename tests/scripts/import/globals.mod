let x = "module x"
func getx()
  return x
end
func setx(v)
  x = v
  return x
end
