import s "স্ট্রিং"
func split(t)
  return s.ভাগ(t, ",")
end
show("in module: ", split("a,b"), "\n")
