show("in module\n")
func f()
  let a = [1]
  return a[5]
end
f()
