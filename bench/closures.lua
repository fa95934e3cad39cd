local function makeCounter(step)
  local c = 0
  return function()
    c = c + step
    return c
  end
end
local function run(n)
  local total = 0
  local i = 0
  while i < n do
    local k = makeCounter(i % 7)
    k()
    total = (total + k()) % 1000003
    i = i + 1
  end
  return total
end
print(run(2000000))
