-- The script VM benchmark's algorithms in Lua, timed inside the script.
local function time(name, f)
  local best = math.huge
  for _ = 1, 3 do
    local t0 = os.clock()
    f()
    best = math.min(best, os.clock() - t0)
  end
  print(string.format("%-14s %10.3f ms", name, best * 1000))
end

time("while", function() local i = 0 while i < 10000000 do i = i + 1 end end)
time("for_mod", function() local s = 0 for i = 1, 1000000 do s = s + i % 7 end end)
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
time("fib24", function() return fib(24) end)
time("array", function()
  local a = {}
  for i = 0, 999 do a[i] = i end
  local s = 0
  for i = 0, 999 do s = s + a[i] end
end)
time("select8", function()
  local s = 0
  for i = 0, 999999 do
    local k = i % 8
    if k == 0 then s = s + 1 elseif k == 1 then s = s + 2 elseif k == 2 then s = s + 3
    elseif k == 3 then s = s + 4 elseif k == 4 then s = s + 5 elseif k == 5 then s = s + 6
    elseif k == 6 then s = s + 7 else s = s + 8 end
  end
end)
time("math_sqrt", function()
  local s = 0.0
  for i = 1, 1000000 do s = s + math.sqrt(i) end
end)
time("math_sqrt_call", function()
  local s = 0.0
  for i = 1, 1000000 do s = math.sqrt(i) end
end)
