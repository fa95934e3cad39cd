s = ""
for i in range(20000):
    s = s + "ab"
t = ""
x, y = "x", "y"
for i in range(200000):
    t = x + y
print(len(s), s[39999] + t)
