local function gcd(a, b)
  while b ~= 0 do a, b = b, a % b end
  return a
end
local function round(x) -- halves away from zero
  if x >= 0 then return math.floor(x + 0.5) else return -math.floor(-x + 0.5) end
end
local s = 0
local i = 1
while i <= 1000000 do
  s = s + math.floor(math.sqrt(i) * 1000 + math.sin(i) * 100 + math.log(i) * 10) % 1000
  s = s + gcd(i, 360) + math.abs(round(math.cos(i) * 7))
  i = i + 1
end
print(s)
