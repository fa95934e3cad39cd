def run(n):
    m = {}
    i = 0
    while i < n:
        m[i] = i * 2
        i += 1
    s = 0
    for _ in range(5):
        i = 0
        while i < n:
            s = (s + m[i]) % 1000003
            i += 1
    print(s, len(m))
run(200000)
