local function run(n)
  local s = 0
  local i = 0
  while i < n do
    local a = {i, i + 1, i + 2}
    local m = {x = a, y = i}
    local w = tostring(i)
    s = (s + a[3] + m.y + #m.x + #w) % 1000003
    i = i + 1
  end
  print(s)
end
run(1000000)
