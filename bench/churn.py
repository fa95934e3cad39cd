def run(n):
    s = 0
    i = 0
    while i < n:
        a = [i, i + 1, i + 2]
        m = {"x": a, "y": i}
        w = str(i)
        s = (s + a[2] + m["y"] + len(m["x"]) + len(w)) % 1000003
        i = i + 1
    print(s)


run(1000000)
