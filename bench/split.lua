-- Every byte of the separator splits; the pieces include empty ones.
local function split(text, sep)
  local pieces = {}
  local start = 1
  while true do
    local at = string.find(text, sep, start, true)
    if at == nil then
      pieces[#pieces + 1] = string.sub(text, start)
      return pieces
    end
    pieces[#pieces + 1] = string.sub(text, start, at - 1)
    start = at + 1
  end
end
local function run(rounds)
  local parts = {"alpha", "be", "", "gamma", "delta", "e", "zeta", "eta", "theta", "iota"}
  local line = ""
  local i = 0
  while i < 40 do
    line = line .. parts[i % 10 + 1] .. ","
    i = i + 1
  end
  local s = 0
  local r = 0
  while r < rounds do
    local p = split(line, ",")
    local j = 0
    while j < #p do
      s = (s + #p[j + 1] + j) % 1000003
      j = j + 1
    end
    r = r + 1
  end
  print(s)
end
run(100000)
