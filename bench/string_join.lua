local function run(n)
  local s = ""
  for i = 1, n do
    s = s .. "ab"
  end
  local t = ""
  local x, y = "x", "y"
  for i = 1, n * 10 do
    t = x .. y
  end
  print(#s .. " " .. s:sub(n * 2, n * 2) .. t)
end
run(20000)
