def run(n):
    s = ""
    for i in range(n):
        s = s + "ab"
    t = ""
    x, y = "x", "y"
    for i in range(n * 10):
        t = x + y
    print(len(s), s[n * 2 - 1] + t)
run(20000)
