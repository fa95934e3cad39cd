local function run(n)
  local m = {}
  local count = 0
  local k = 1
  local i = 0
  while i < n do
    k = k * 16807 % 2147483647
    if m[k] == nil then count = count + 1 end
    m[k] = i
    i = i + 1
  end
  local s = 0
  local round = 0
  while round < 5 do
    k = 1
    i = 0
    while i < n do
      k = k * 16807 % 2147483647
      s = (s + m[k]) % 1000003
      i = i + 1
    end
    round = round + 1
  end
  print(s .. " " .. count)
end
run(200000)
