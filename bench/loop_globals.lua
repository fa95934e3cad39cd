s = 0
i = 0
n = 10000000
while i < n do
  s = (s + i * 7) % 1000003
  i = i + 1
end
print(s)
