-- The Lua 5.4 twins of the script VM benchmark's programs, written with
-- locals as a Lua author would. Run as: lua5.4 script_vm.lua NAME; prints the
-- CPU milliseconds of the program's second run and its result. As on the script's side, the
-- data are created before the timed run (the script's arrays exist when it is
-- compiled) and one whole run warms both up. Arrays are 1-based tables of the
-- script array's shape: a table per row.
local programs = {}

programs.while_ = function()
  local i = 0
  while i < 10000000 do i = i + 1 end
  return i
end

programs.for_mod = function()
  local s = 0
  for i = 1, 1000000 do s = s + i % 7 end
  return s
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
programs.fib24 = function() return fib(24) end

local a1k = {}
for i = 1, 1000 do a1k[i] = 0 end
programs.array_1k = function()
  local a, s = a1k, 0
  for _ = 1, 100 do
    for i = 1, 1000 do a[i] = i - 1 end
    for i = 1, 1000 do s = s + a[i] end
  end
  return s
end

-- a table of rows of zeros, the script's 2-D array
local function zeros(rows, columns)
  local t = {}
  for i = 1, rows do
    local row = {}
    for j = 1, columns do row[j] = 0 end
    t[i] = row
  end
  return t
end

local a2d = zeros(100, 1000)
programs.array_2d = function()
  local a, s = a2d, 0
  for _ = 1, 5 do
    for i = 1, 100 do
      for j = 1, 1000 do a[i][j] = (i - 1) + (j - 1) end
    end
    for i = 1, 100 do
      for j = 1, 1000 do s = s + a[i][j] end
    end
  end
  return s
end

local a3d = {}
for i = 1, 10 do
  local plane = {}
  for j = 1, 100 do
    local row = {}
    for m = 1, 100 do row[m] = 0 end
    plane[j] = row
  end
  a3d[i] = plane
end
programs.array_3d = function()
  local a, s = a3d, 0
  for _ = 1, 5 do
    for i = 1, 10 do
      for j = 1, 100 do
        for m = 1, 100 do a[i][j][m] = (i - 1) + (j - 1) + (m - 1) end
      end
    end
    for i = 1, 10 do
      for j = 1, 100 do
        for m = 1, 100 do s = s + a[i][j][m] end
      end
    end
  end
  return s
end

local points = {}
for i = 1, 1000 do points[i] = { x = 0, y = 0 } end
programs.struct_sum = function()
  local p, s = points, 0
  for k = 1, 100 do
    for i = 1, 1000 do
      p[i].x = i - 1
      p[i].y = k
    end
    for i = 1, 1000 do s = s + p[i].x end
  end
  return s
end

programs.select8 = function()
  local s = 0
  for i = 0, 999999 do
    local k = i % 8
    if k == 0 then s = s + 1 elseif k == 1 then s = s + 2 elseif k == 2 then s = s + 3
    elseif k == 3 then s = s + 4 elseif k == 4 then s = s + 5 elseif k == 5 then s = s + 6
    elseif k == 6 then s = s + 7 else s = s + 8 end
  end
  return s
end

programs.string_ab = function()
  local s = ""
  for _ = 1, 10000 do s = s .. "ab" end
  return #s
end

-- 300 other functions beside the one called, as in the script
local others = {}
for k = 1, 300 do others[k] = function(a) return a + k end end
local function add(a, b) return a + b end
programs.calls_300 = function()
  local s = 0
  for i = 1, 1000000 do s = add(s, i) end
  return s
end

programs.float_madd = function()
  local f = 0.0
  for _ = 1, 1000000 do f = f * 0.999 + 0.5 end
  return f
end
programs.double_madd = programs.float_madd

programs.math_sqrt = function()
  local s = 0.0
  for i = 1, 1000000 do s = s + math.sqrt(i) end
  return s
end

-- the library call alone, without the sum
programs.math_sqrt_call = function()
  local s = 0.0
  for i = 1, 1000000 do s = math.sqrt(i) end
  return s
end

-- programs of other shapes

local function fd(x)
  if x < 2.0 then return x end
  return fd(x - 1.0) + fd(x - 2.0) * 0.5
end
programs.double_rec = function()
  local chk = 0.0
  for i = 1, 24 do chk = chk + fd(18.0 + i % 4) end
  return chk
end

local data = {}
for k = 1, 2000 do data[k] = 0 end
programs.crc16 = function()
  for k = 0, 1999 do data[k + 1] = (k * 7 + 3) & 255 end
  local crc = 0xFFFF
  for _ = 1, 40 do
    for k = 1, 2000 do
      crc = crc ~ (data[k] << 8)
      for _ = 0, 7 do
        if (crc & 0x8000) ~= 0 then
          crc = ((crc << 1) ~ 0x1021) & 0xFFFF
        else
          crc = (crc << 1) & 0xFFFF
        end
      end
    end
  end
  return crc
end

local sortData = {}
for i = 1, 2000 do sortData[i] = 0 end
programs.bubble = function()
  local a, seed = sortData, 12345
  for i = 1, 2000 do
    seed = (seed * 75 + 74) % 65537
    a[i] = seed
  end
  for i = 0, 1998 do
    for j = 1, 1999 - i do
      if a[j] > a[j + 1] then
        local t = a[j]
        a[j] = a[j + 1]
        a[j + 1] = t
      end
    end
  end
  return a[1] + a[1001] * 3 + a[2000] * 7
end

local whileData = {}
for i = 1, 1001 do whileData[i] = 0 end
programs.while_and = function()
  local a = whileData
  for i = 0, 1000 do a[i + 1] = i % 997 end
  local chk = 0
  for _ = 1, 400 do
    local i = 0
    while i < 1000 and a[i + 1] ~= 996 do
      chk = chk + a[i + 1]
      i = i + 1
    end
    chk = chk + i
  end
  return chk
end

programs.string_build = function()
  local chk = 0
  for _ = 1, 40 do
    local s = ""
    for i = 1, 400 do s = s .. tostring(i) .. ":" .. string.format("%04X", i) .. ";" end
    chk = chk + #s
  end
  return chk
end

programs.select_nested = function()
  local chk = 0
  for i = 0, 999 do
    for j = 0, 199 do
      local k = (i * 7 + j * 3) % 23
      if k == 0 then chk = chk + 1
      elseif k == 1 or k == 2 then chk = chk + 3
      elseif k >= 3 and k <= 7 then chk = chk + j
      elseif k == 10 then chk = chk - i
      elseif k >= 12 and k <= 15 then chk = chk ~ 5
      else chk = chk + 2 end
    end
  end
  return chk
end

local g1, g2, g3 = 0, 0, 0
local function step(k)
  g1 = (g1 + k) & 0xFFFFF
  g2 = g2 ~ (g1 & 255)
  g3 = g3 + g2 % 7
end
programs.globals_func = function()
  g1, g2, g3 = 0, 0, 0
  for i = 1, 300000 do step(i) end
  return g1 + g2 + g3
end

local matrix = zeros(200, 300)
programs.array_2d_cols = function()
  local m = matrix
  for i = 1, 200 do
    local row = m[i]
    for j = 1, 300 do row[j] = (i - 1) * 3 + (j - 1) end
  end
  local chk = 0
  for _ = 1, 10 do
    for j = 1, 300 do
      for i = 1, 200 do chk = chk + m[i][j] end
    end
  end
  return chk
end

local name = arg[1]
local f = programs[name] or programs[(name or "") .. "_"]
if not f then
  io.stderr:write("unknown program: ", tostring(name), "\n")
  os.exit(1)
end
f()
local t0 = os.clock()
local result = f()
print(string.format("%.3f %.17g", (os.clock() - t0) * 1000, result or 0))
