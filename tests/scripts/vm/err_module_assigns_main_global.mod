func setTotal(v)
  total = v
  return v
end
