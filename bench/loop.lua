local function run(n)
  local s = 0
  local i = 0
  while i < n do
    local x = i * 3 - s
    if x > 50 then
      s = s + x / 8
    else
      s = s + 1
    end
    i = i + 1
  end
  return s
end
print(math.floor(run(20000000)))
