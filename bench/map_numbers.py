def run(n):
    m = {}
    k = 1
    i = 0
    while i < n:
        k = k * 16807 % 2147483647
        m[k] = i
        i = i + 1
    s = 0
    round = 0
    while round < 5:
        k = 1
        i = 0
        while i < n:
            k = k * 16807 % 2147483647
            s = (s + m[k]) % 1000003
            i = i + 1
        round = round + 1
    print(s, len(m))


run(200000)
