-- Decimal big integers as arrays of base-10^7 limbs, least significant first.
local BASE = 10000000
local function add(a, b)
  local r, carry = {}, 0
  local n = math.max(#a, #b)
  for i = 1, n do
    local s = (a[i] or 0) + (b[i] or 0) + carry
    if s >= BASE then r[i] = s - BASE; carry = 1 else r[i] = s; carry = 0 end
  end
  if carry > 0 then r[n + 1] = carry end
  return r
end
local function sub(a, b) -- a >= b
  local r, borrow = {}, 0
  for i = 1, #a do
    local d = a[i] - (b[i] or 0) - borrow
    if d < 0 then r[i] = d + BASE; borrow = 1 else r[i] = d; borrow = 0 end
  end
  while #r > 1 and r[#r] == 0 do r[#r] = nil end
  return r
end
local function text(a)
  local parts = { tostring(a[#a]) }
  for i = #a - 1, 1, -1 do parts[#parts + 1] = string.format("%07d", a[i]) end
  return "+" .. table.concat(parts)
end
local x, y = {0}, {1}
for _ = 1, 60000 do
  x, y = y, add(x, y)
end
print(text(sub(y, x)))
