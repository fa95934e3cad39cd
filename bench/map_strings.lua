local function run(rounds)
  local letters = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"}
  local m = {}
  local count = 0
  for i = 0, 25 do
    for j = 0, 25 do
      for k = 0, 25 do
        local key = letters[i + 1] .. letters[j + 1] .. letters[k + 1]
        if m[key] == nil then count = count + 1 end
        m[key] = i * 676 + j * 26 + k
      end
    end
  end
  local s = 0
  for round = 0, rounds - 1 do
    for i = 0, 25 do
      for j = 0, 25 do
        local key = letters[i + 1] .. letters[j + 1] .. letters[(i + j + round) % 26 + 1]
        s = (s + m[key]) % 1000003
      end
    end
  end
  print(s .. " " .. count)
end
run(100)
