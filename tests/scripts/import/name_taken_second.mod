let x = "second x"
let onlysecond = "second only"
func getx()
  return x
end
func setx(v)
  x = v
  return x
end
show(x, " | ", getx(), "\n")
show(setx("set by second"), " | ", x, "\n")
