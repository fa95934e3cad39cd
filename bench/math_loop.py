import math
s = 0
i = 1
while i <= 1000000:
    s = s + math.floor(math.sqrt(i) * 1000 + math.sin(i) * 100 + math.log(i) * 10) % 1000
    c = math.cos(i) * 7
    r = math.floor(abs(c) + 0.5)  # halves away from zero
    s = s + math.gcd(i, 360) + r
    i = i + 1
print(s)
