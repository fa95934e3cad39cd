def run(n):
    s = 0
    i = 0
    while i < n:
        s = (s + i * 7) % 1000003
        i = i + 1
    return s
print(run(20000000))
