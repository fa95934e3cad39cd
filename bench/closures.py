def makeCounter(step):
    c = 0
    def inc():
        nonlocal c
        c = c + step
        return c
    return inc
def run(n):
    total = 0
    i = 0
    while i < n:
        k = makeCounter(i % 7)
        k()
        total = (total + k()) % 1000003
        i = i + 1
    return total
print(run(2000000))
