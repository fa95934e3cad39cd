def run(rounds):
    parts = ["alpha", "be", "", "gamma", "delta", "e", "zeta", "eta", "theta", "iota"]
    line = ""
    i = 0
    while i < 40:
        line = line + parts[i % 10] + ","
        i = i + 1
    s = 0
    r = 0
    while r < rounds:
        p = line.split(",")
        j = 0
        while j < len(p):
            s = (s + len(p[j]) + j) % 1000003
            j = j + 1
        r = r + 1
    print(s)


run(100000)
