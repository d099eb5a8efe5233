-- The Lua 5.4 twins of the script VM benchmark's programs, written with
-- locals as a Lua author would. Run as: lua5.4 script_vm.lua NAME; prints the
-- CPU milliseconds of the program's run.
local programs = {}

programs.while_ = function()
  local i = 0
  while i < 10000000 do i = i + 1 end
end

programs.for_mod = function()
  local s = 0
  for i = 1, 1000000 do s = s + i % 7 end
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
programs.fib24 = function() return fib(24) end

local function fillSum(a, s)
  for i = 0, 999 do a[i] = i end
  for i = 0, 999 do s = s + a[i] end
  return s
end
programs.array_1k = function() return fillSum({}, 0) end
programs.array_100k = function()
  local a, s = {}, 0
  for _ = 1, 100 do s = fillSum(a, s) end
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
local t0 = os.clock()
f()
print(string.format("%.3f", (os.clock() - t0) * 1000))
