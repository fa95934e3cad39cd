local function run(n)
  local m = {}
  local count = 0
  for i = 0, n - 1 do
    if m[i] == nil then count = count + 1 end
    m[i] = i * 2
  end
  local s = 0
  for round = 1, 5 do
    for i = 0, n - 1 do
      s = (s + m[i]) % 1000003
    end
  end
  print(s .. " " .. count)
end
run(200000)
