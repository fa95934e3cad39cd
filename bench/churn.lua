local function run(n)
  local s = 0
  for i = 0, n - 1 do
    local a = {i, i + 1, i + 2}
    local m = {x = a, y = i}
    s = (s + a[3] + m.y + #m.x) % 1000003
  end
  print(s)
end
run(1000000)
