local s = ""
for i = 1, 20000 do
  s = s .. "ab"
end
local t = ""
local x, y = "x", "y"
for i = 1, 200000 do
  t = x .. y
end
print(#s .. " " .. s:sub(40000, 40000) .. t)
