show("module loaded\n")
func boom(x)
  return x + nil
end
