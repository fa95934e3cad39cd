let n = 0
show("counter ran\n")
func inc()
  n = n + 1
  return n
end
