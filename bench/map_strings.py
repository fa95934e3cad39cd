def run(rounds):
    letters = [chr(ord("a") + c) for c in range(26)]
    m = {}
    for i in range(26):
        for j in range(26):
            for k in range(26):
                m[letters[i] + letters[j] + letters[k]] = i * 676 + j * 26 + k
    s = 0
    for rnd in range(rounds):
        for i in range(26):
            for j in range(26):
                key = letters[i] + letters[j] + letters[(i + j + rnd) % 26]
                s = (s + m[key]) % 1000003
    print(s, len(m))
run(100)
