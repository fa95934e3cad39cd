import math


def body(x, y, z, vx, vy, vz, mass):
    return [x, y, z, vx, vy, vz, mass]


def advance(bodies, n, dt):
    i = 0
    while i < n:
        b = bodies[i]
        j = i + 1
        while j < n:
            c = bodies[j]
            dx = b[0] - c[0]
            dy = b[1] - c[1]
            dz = b[2] - c[2]
            d2 = dx * dx + dy * dy + dz * dz
            mag = dt / (d2 * math.sqrt(d2))
            bm = b[6] * mag
            cm = c[6] * mag
            b[3] = b[3] - dx * cm
            b[4] = b[4] - dy * cm
            b[5] = b[5] - dz * cm
            c[3] = c[3] + dx * bm
            c[4] = c[4] + dy * bm
            c[5] = c[5] + dz * bm
            j = j + 1
        i = i + 1
    i = 0
    while i < n:
        b = bodies[i]
        b[0] = b[0] + dt * b[3]
        b[1] = b[1] + dt * b[4]
        b[2] = b[2] + dt * b[5]
        i = i + 1


def energy(bodies, n):
    e = 0
    i = 0
    while i < n:
        b = bodies[i]
        e = e + 0.5 * b[6] * (b[3] * b[3] + b[4] * b[4] + b[5] * b[5])
        j = i + 1
        while j < n:
            c = bodies[j]
            dx = b[0] - c[0]
            dy = b[1] - c[1]
            dz = b[2] - c[2]
            e = e - b[6] * c[6] / math.sqrt(dx * dx + dy * dy + dz * dz)
            j = j + 1
        i = i + 1
    return e


bodies = [body(0, 0, 0, 0, 0, 0, 39.47), body(4.84, -1.16, -0.10, 0.61, 2.81, -0.02, 0.037), body(8.34, 4.12, -0.40, -1.01, 1.82, 0.008, 0.011), body(12.89, -15.11, -0.22, 1.08, 0.87, -0.01, 0.0017), body(15.37, -25.91, 0.17, 0.97, 0.59, -0.03, 0.002)]
n = len(bodies)
e0 = energy(bodies, n)
step = 0
while step < 300000:
    advance(bodies, n, 0.01)
    step = step + 1
print(str(math.floor(e0 * 1000000000)) + " " + str(math.floor(energy(bodies, n) * 1000000000)))
