local function body(x, y, z, vx, vy, vz, mass)
  return {x, y, z, vx, vy, vz, mass}
end
local function advance(bodies, n, dt)
  local i = 1
  while i <= n do
    local b = bodies[i]
    local j = i + 1
    while j <= n do
      local c = bodies[j]
      local dx = b[1] - c[1]
      local dy = b[2] - c[2]
      local dz = b[3] - c[3]
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * math.sqrt(d2))
      local bm = b[7] * mag
      local cm = c[7] * mag
      b[4] = b[4] - dx * cm
      b[5] = b[5] - dy * cm
      b[6] = b[6] - dz * cm
      c[4] = c[4] + dx * bm
      c[5] = c[5] + dy * bm
      c[6] = c[6] + dz * bm
      j = j + 1
    end
    i = i + 1
  end
  i = 1
  while i <= n do
    local b = bodies[i]
    b[1] = b[1] + dt * b[4]
    b[2] = b[2] + dt * b[5]
    b[3] = b[3] + dt * b[6]
    i = i + 1
  end
end
local function energy(bodies, n)
  local e = 0
  local i = 1
  while i <= n do
    local b = bodies[i]
    e = e + 0.5 * b[7] * (b[4] * b[4] + b[5] * b[5] + b[6] * b[6])
    local j = i + 1
    while j <= n do
      local c = bodies[j]
      local dx = b[1] - c[1]
      local dy = b[2] - c[2]
      local dz = b[3] - c[3]
      e = e - b[7] * c[7] / math.sqrt(dx * dx + dy * dy + dz * dz)
      j = j + 1
    end
    i = i + 1
  end
  return e
end
local bodies = {body(0, 0, 0, 0, 0, 0, 39.47), body(4.84, -1.16, -0.10, 0.61, 2.81, -0.02, 0.037), body(8.34, 4.12, -0.40, -1.01, 1.82, 0.008, 0.011), body(12.89, -15.11, -0.22, 1.08, 0.87, -0.01, 0.0017), body(15.37, -25.91, 0.17, 0.97, 0.59, -0.03, 0.002)}
local n = #bodies
local e0 = energy(bodies, n)
local step = 0
while step < 300000 do
  advance(bodies, n, 0.01)
  step = step + 1
end
print(math.floor(e0 * 1000000000) .. " " .. math.floor(energy(bodies, n) * 1000000000))
