-- The Lua 5.4 twins of the script VM benchmark's programs, written with
-- locals as a Lua author would. Run as: lua5.4 script_vm.lua NAME; prints the
-- CPU milliseconds of the program's second run. As on the script's side, the
-- data are created before the timed run (the script's arrays exist when it is
-- compiled) and one whole run warms both up. Arrays are 1-based tables of the
-- script array's shape: a table per row.
local programs = {}

programs.while_ = function()
  local i = 0
  while i < 10000000 do i = i + 1 end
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

local a2d = {}
for i = 1, 100 do
  local row = {}
  for j = 1, 1000 do row[j] = 0 end
  a2d[i] = row
end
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

local name = arg[1]
local f = programs[name] or programs[(name or "") .. "_"]
if not f then
  io.stderr:write("unknown program: ", tostring(name), "\n")
  os.exit(1)
end
f()
local t0 = os.clock()
f()
print(string.format("%.3f", (os.clock() - t0) * 1000))
