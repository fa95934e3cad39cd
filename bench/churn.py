def run(n):
    s = 0
    i = 0
    while i < n:
        a = [i, i + 1, i + 2]
        m = {"x": a, "y": i}
        s = (s + a[2] + m["y"] + len(m["x"])) % 1000003
        i += 1
    print(s)
run(1000000)
