import math


def run(n):
    s = 0
    i = 0
    while i < n:
        x = i * 3 - s
        if x > 50:
            s = s + x / 8
        else:
            s = s + 1
        i = i + 1
    return s


print(math.floor(run(20000000)))
