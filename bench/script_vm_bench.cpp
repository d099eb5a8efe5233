// Script virtual machine beside Lua 5.4: each program of the set runs on our
// fast path, as its Lua twin (bench/lua/script_vm.lua, run by lua5.4) and on
// our debugger path with the main loop's budget of 500, one after the other,
// for several rounds. Both sides time a warm run: data created and one whole
// run done before it. Prints per program the median CPU time of the run phase
// (compiling and Lua's start excluded) and the median of the rounds' ratios of
// our time over Lua's; "!" marks a ratio above its target. Each program leaves a
// result in a global that its twin returns: a program whose results differ fails.
// With --compile: the compile time of generated scripts of 1k to 10k lines
// beside Lua's loading of a program of the same size (and Lua's alone for 100k
// lines: a script has at most 10,000).
//
//   bench_script_vm [--rounds N] [--lua PROGRAM] [--compile] [name ...]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

extern char** environ;

namespace {
struct Program {
  const char* name;  // also the Lua twin's name
  std::string source;
  const char* result;  // the global whose value both sides report, compared
  double tolerance = 0;  // relative; floats are single precision here, Lua's doubles
};

std::string OtherFunctions(int first, int n) {
  std::string s;
  for (int k = first; k < first + n; ++k)
    s += "func other" + std::to_string(k) + "(int a)\nreturn a + " + std::to_string(k) + "\nendfunc\n";
  return s;
}

// One typedef of a point, for the arrays of structures.
const char* const kPointType = "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\n";

std::vector<Program> Programs() {
  const char* const arrayDecl = "var\nint a[1000];\nendvar\n";
  const char* const fillSum = "for i = 0 to 999\na[i] = i\nnext i\nfor i = 0 to 999\ns = s + a[i]\nnext i\n";
  return {
      {"while", "i = 0\nwhile i < 10000000\ni = i + 1\nendwhile\nend_script\n", "i"},
      {"for_mod", "s = 0\nfor i = 1 to 1000000\ns = s + i % 7\nnext i\nend_script\n", "s"},
      {"fib24",
       "func fib(int n)\nif n < 2 then\nreturn n\nendif\nreturn fib(n - 1) + fib(n - 2)\nendfunc\nr = fib(24)\n"
       "end_script\n",
       "r"},
      // one array of 1,000 filled and summed 100 times
      {"array_1k", std::string(arrayDecl) + "s = 0\nfor k = 1 to 100\n" + fillSum + "next k\nend_script\n", "s"},
      // int[100][1000] filled and summed 5 times
      {"array_2d",
       "var\nint a[100][1000];\nendvar\ns = 0\nfor k = 1 to 5\nfor i = 0 to 99\nfor j = 0 to 999\na[i][j] = i + j\n"
       "next j\nnext i\nfor i = 0 to 99\nfor j = 0 to 999\ns = s + a[i][j]\nnext j\nnext i\nnext k\nend_script\n", "s"},
      // int[10][100][100] filled and summed 5 times
      {"array_3d",
       "var\nint a[10][100][100];\nendvar\ns = 0\nfor k = 1 to 5\nfor i = 0 to 9\nfor j = 0 to 99\nfor m = 0 to 99\n"
       "a[i][j][m] = i + j + m\nnext m\nnext j\nnext i\nfor i = 0 to 9\nfor j = 0 to 99\nfor m = 0 to 99\n"
       "s = s + a[i][j][m]\nnext m\nnext j\nnext i\nnext k\nend_script\n", "s"},
      // 1,000 points: both fields set, then the x fields summed, 100 times
      {"struct_sum",
       std::string(kPointType) + "var\ntPt p[1000];\nendvar\ns = 0\nfor k = 1 to 100\nfor i = 0 to 999\np[i].x = i\n"
                                 "p[i].y = k\nnext i\nfor i = 0 to 999\ns = s + p[i].x\nnext i\nnext k\nend_script\n", "s"},
      {"select8",
       "s = 0\nfor i = 0 to 999999\nselect i % 8\ncase 0\ns = s + 1\ncase 1\ns = s + 2\ncase 2\ns = s + 3\ncase 3\n"
       "s = s + 4\ncase 4\ns = s + 5\ncase 5\ns = s + 6\ncase 6\ns = s + 7\ndefault\ns = s + 8\nendselect\nnext i\n"
       "end_script\n",
       "s"},
      {"string_ab", "var\nstring s;\nendvar\ns = \"\"\nfor i = 1 to 10000\ns = s + \"ab\"\nnext i\nn = strlen(s)\nend_script\n",
       "n"},
      {"calls_300",
       OtherFunctions(0, 150) + "func add(int a, int b)\nreturn a + b\nendfunc\n" + OtherFunctions(150, 150) +
           "s = 0\nfor i = 1 to 1000000\ns = add(s, i)\nnext i\nend_script\n", "s"},
      {"float_madd", "var\nfloat f;\nendvar\nf = 0.0\nfor i = 1 to 1000000\nf = f * 0.999 + 0.5\nnext i\nend_script\n",
       "f", 1e-3},
      {"double_madd",
       "var\ndouble d;\nendvar\nd = 0.0\nfor i = 1 to 1000000\nd = d * 0.999 + 0.5\nnext i\nend_script\n", "d",
       1e-12},
      {"math_sqrt", "var\nfloat s;\nendvar\ns = 0\nfor i = 1 to 1000000\ns = s + Math.sqrt(i)\nnext i\nend_script\n",
       "s", 1e-2},
      {"math_sqrt_call", "var\nfloat s;\nendvar\ns = 0\nfor i = 1 to 1000000\ns = Math.sqrt(i)\nnext i\nend_script\n",
       "s", 1e-6},
      // programs of other shapes than the ones above
      // recursion on a double parameter, called in a loop
      {"double_rec", R"(var
double chk;
endvar
func fd(double x)
if x < 2.0 then
return x
endif
return fd(x - 1.0) + fd(x - 2.0) * 0.5
endfunc
chk = 0.0
for i = 1 to 24
chk = chk + fd(18.0 + i % 4)
next i
end_script
)",
       "chk", 1e-12},
      // CRC-16 bit by bit over a byte array
      {"crc16", R"(var
byte data[2000];
int chk;
endvar
for k = 0 to 1999
data[k] = (k * 7 + 3) & 255
next k
chk = 0xFFFF
for r = 1 to 40
for k = 0 to 1999
chk = chk ^ (data[k] << 8)
for b = 0 to 7
if (chk & 0x8000) <> 0 then
chk = ((chk << 1) ^ 0x1021) & 0xFFFF
else
chk = (chk << 1) & 0xFFFF
endif
next b
next k
next r
end_script
)",
       "chk"},
      // bubble sort of 2,000 ints
      {"bubble", R"(var
int a[2000];
endvar
seed = 12345
for i = 0 to 1999
seed = (seed * 75 + 74) % 65537
a[i] = seed
next i
for i = 0 to 1998
for j = 0 to 1998 - i
if a[j] > a[j + 1] then
t = a[j]
a[j] = a[j + 1]
a[j + 1] = t
endif
next j
next i
chk = a[0] + a[1000] * 3 + a[1999] * 7
end_script
)",
       "chk"},
      // a while over an array with && in its condition (both sides are evaluated)
      {"while_and", R"(var
int a[1001];
endvar
for i = 0 to 1000
a[i] = i % 997
next i
chk = 0
for r = 1 to 400
i = 0
while i < 1000 && a[i] <> 996
chk = chk + a[i]
i = i + 1
endwhile
chk = chk + i
next r
end_script
)",
       "chk"},
      // string building with itoa and hex and several +
      {"string_build", R"(var
string s;
endvar
chk = 0
for r = 1 to 40
s = ""
for i = 1 to 400
s = s + itoa(i) + ":" + hex(i, 4) + ";"
next i
chk = chk + strlen(s)
next r
end_script
)",
       "chk"},
      // nested for with a select on a computed value: values, ranges, default
      {"select_nested", R"(chk = 0
for i = 0 to 999
for j = 0 to 199
select (i * 7 + j * 3) % 23
case 0
chk = chk + 1
case 1
case 2
chk = chk + 3
case 3 to 7
chk = chk + j
case 10
chk = chk - i
case 12 to 15
chk = chk ^ 5
default
chk = chk + 2
endselect
next j
next i
end_script
)",
       "chk"},
      // a function reading and writing globals
      {"globals_func", R"(var
int g1;
int g2;
int g3;
endvar
proc tick(int k)
g1 = (g1 + k) & 0xFFFFF
g2 = g2 ^ (g1 & 255)
g3 = g3 + g2 % 7
endproc
g1 = 0
g2 = 0
g3 = 0
for i = 1 to 300000
tick(i)
next i
chk = g1 + g2 + g3
end_script
)",
       "chk"},
      // a 2-D array walked column-first
      {"array_2d_cols", R"(var
int m[200][300];
endvar
for i = 0 to 199
for j = 0 to 299
m[i][j] = i * 3 + j
next j
next i
chk = 0
for k = 1 to 10
for j = 0 to 299
for i = 0 to 199
chk = chk + m[i][j]
next i
next j
next k
end_script
)",
       "chk"},
  };
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Out of line: a profiler can take the run phase by this function alone.
[[gnu::noinline]] void RunToEnd(ScriptHost* host, ScriptContext* ctx, int* r) {
  while (!(*r = Script_RunSlice(host, 500, 1)) && !ctx->run.mainEnded) {
  }
}

// The value of the program's result global as a number; NaN when it has none.
double ResultOf(const Program& p) {
  const ScriptVariable* g = Script_Globals();
  for (int k = 0; k < SCRIPT_MAX_GLOBALS; ++k) {
    if (std::strcmp(g[k].name, p.result)) continue;
    switch (g[k].value.type) {
      case STC_INT: return double(int32_t(g[k].value.value));
      case STC_FLOAT: return double(Script_BitsToFloat(g[k].value.value));
      case STC_DOUBLE: return Script_DoubleAt(g[k].value.value);
      default: return std::nan("");
    }
  }
  return std::nan("");
}

// CPU milliseconds of the program's run phase on one path; negative on a
// failure. Warm, as Lua's twin: the code compiled, its arrays created and one
// whole run done before the timed one. *result: its result global's value.
double RunOurs(const Program& p, bool debuggerPath, double* result) {
  Script_SetPersistenceMarker(0);
  Script_ResetRuntime();
  ScriptHost* host = Script_Host();
  ScriptContext* ctx = Script_HostContext();
  if (Script_Compile(host, ctx, p.source.c_str(), nullptr, 2, int(p.source.size()))) {
    std::fprintf(stderr, "%s: compile error %d: %s\n", p.name, host->errorCode, ctx->errorText);
    return -1;
  }
  ctx->debuggerActive = debuggerPath ? 1 : 0;
  int r = 0;
  double ms = 0;
  for (int pass = 0; pass < 2 && !r; ++pass) {
    Script_RestartContext(ctx);
    ctx->run.mainEnded = 0;
    ctx->goFlag = 1;
    const double t0 = CpuMs();
    RunToEnd(host, ctx, &r);
    ms = CpuMs() - t0;
  }
  if (r) {
    std::fprintf(stderr, "%s: run-time error %d in line %d\n", p.name, r, host->errorLine);
    return -1;
  }
  *result = ResultOf(p);
  return ms;
}

// The Lua twin's CPU milliseconds as it reports them, and its result; negative on a failure.
double RunLua(const std::string& lua, const Program& p, double* result) {
  int fds[2];
  if (pipe(fds)) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string script = XUT_LUA_DIR "/script_vm.lua";
  std::vector<char*> argv = {const_cast<char*>(lua.c_str()), const_cast<char*>(script.c_str()),
                             const_cast<char*>(p.name), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, lua.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; !failed && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  if (failed || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status)) return -1;
  char* rest = nullptr;
  const double ms = std::strtod(out.c_str(), &rest);
  *result = rest && *rest ? std::strtod(rest, nullptr) : std::nan("");
  return ms;
}

// Whether two results agree within the program's tolerance; ints as the
// script's 32 bits hold them (Lua's have 64).
bool SameResult(const Program& p, double ours, double theirs) {
  if (std::isnan(ours) || std::isnan(theirs)) return false;
  if (p.tolerance == 0 && std::fabs(theirs) < 9e15)
    return int32_t(uint32_t(uint64_t(int64_t(theirs)))) == int32_t(int64_t(ours));
  return std::fabs(ours - theirs) <= p.tolerance * std::max(std::fabs(ours), std::fabs(theirs));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---- compile time ------------------------------------------------------------------------

// A script of n lines made of units of 61 lines, the same mix at every size:
// per unit a global (its line in the "var" block), a function with two
// parameters and two locals (12 lines, 6 symbols) and 48 main-flow lines that
// assign globals, call functions and branch. 163 units (10,000 lines) take 978
// of the 1,024 symbols. Lines left over are assignments.
constexpr int kUnitLines = 60;

std::string Name(char prefix, int k) { return std::string(1, prefix) += std::to_string(k); }

// Line k of a unit's main flow (k < 48) on global a and function f; Lua's
// twin when lua is set.
std::string MainFlowLine(int k, const std::string& a, const std::string& f, bool lua) {
  const std::string n = std::to_string(k * 7 % 100);
  switch (k % 8) {
    case 4: return a + " = " + f + "(" + a + ", " + n + ")\n";
    case 5: return "if " + a + " > 1000 then\n";
    case 6: return a + " = " + a + " - 1000\n";
    case 7: return lua ? "end\n" : "endif\n";
    default: return a + " = " + a + " + " + n + "\n";
  }
}

// The script (lua false) or its Lua twin: the globals as Lua globals (a chunk
// has at most 200 locals), the functions as global functions.
std::string GeneratedProgram(int lines, bool lua, int* unitsOut) {
  const int units = std::max(1, (lines - 2) / (kUnitLines + 1));
  std::string s = lua ? "-- globals\n" : "var\n";
  for (int u = 0; u < units; ++u)
    s += std::string(lua ? "g" : "int g") + std::to_string(u) + (lua ? " = 0\n" : ";\n");
  s += lua ? "-- functions\n" : "endvar\n";
  int n = units + 2;
  for (int u = 0; u < units; ++u) {
    const std::string k = std::to_string(u);
    if (lua)
      s += "function f" + k + "(a, b)\nlocal t\nlocal w\nt = a * 2 + b\nw = t % 7\nif w > 3 then\n"
           "t = t - w\nend\n\nreturn t + g" + k + "\nend\n\n";
    else
      s += "func f" + k + "(int a, int b)\nvar\nint t;\nint w;\nendvar\nt = a * 2 + b\nw = t % 7\nif w > 3 then\n"
           "t = t - w\nendif\nreturn t + g" + k + "\nendfunc\n";
    n += 12;
    for (int j = 0; j < kUnitLines - 12 && n < lines; ++j, ++n) {
      const std::string a = Name('g', (u * 7 + j) % units), f = Name('f', (u * 13 + j) % units);
      // an "if" opened only when its two lines and "endif" fit
      const bool fits = j % 8 < 5 || n + (8 - j % 8) <= lines;
      s += MainFlowLine(fits ? j : 0, a, f, lua);
    }
  }
  for (int k = 0; n < lines; ++k, ++n) {
    const std::string a = Name('g', k % units);
    s += a + " = " + a + " + " + std::to_string(k % 100) + "\n";
  }
  if (unitsOut) *unitsOut = units;
  return s;
}

// Warm, as Lua's: the same source compiled once before the timed compilation,
// so that neither side pays for caches another process emptied.
double CompileOursMs(const std::string& source, int* error) {
  ScriptHost* host = Script_Host();
  ScriptContext* ctx = Script_HostContext();
  for (int warm = 0; warm < 2; ++warm) {
    Script_SetPersistenceMarker(0);
    Script_ResetRuntime();
    if (!warm) Script_Compile(host, ctx, source.c_str(), nullptr, 2, int(source.size()));
  }
  const double t0 = CpuMs();
  *error = Script_Compile(host, ctx, source.c_str(), nullptr, 2, int(source.size()));
  return CpuMs() - t0;
}

// Lua's load of the chunk (the work of luac -p: parse and compile), in one
// process, the second of two loads timed by Lua's CPU clock; negative on a failure.
double CompileLuaMs(const std::string& lua, const std::string& source) {
  char path[] = "/tmp/script_vm_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  const bool written = write(fd, source.data(), source.size()) == ssize_t(source.size());
  close(fd);
  std::string out;
  double ms = -1;
  if (written) {
    // the chunk's path through the environment: lua -e leaves arg unset
    const std::string program = "local path = os.getenv('XUT_LUA_CHUNK'); assert(loadfile(path)); "
                                "local t0 = os.clock(); assert(loadfile(path)); "
                                "print(string.format('%.3f', (os.clock() - t0) * 1000))";
    setenv("XUT_LUA_CHUNK", path, 1);
    int fds[2];
    if (!pipe(fds)) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
      posix_spawn_file_actions_addclose(&actions, fds[0]);
      std::vector<char*> args = {const_cast<char*>(lua.c_str()), const_cast<char*>("-e"),
                                 const_cast<char*>(program.c_str()), nullptr};
      pid_t pid = 0;
      const int failed = posix_spawnp(&pid, lua.c_str(), &actions, nullptr, args.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      close(fds[1]);
      char buffer[256];
      for (ssize_t n; !failed && (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
      close(fds[0]);
      int status = 0;
      if (!failed && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !WEXITSTATUS(status))
        ms = std::atof(out.c_str());
    }
  }
  unlink(path);
  return ms;
}

int CompileBench(const std::string& lua, int rounds) {
  std::printf("compile time, median of %d rounds, each round every size once, ours then Lua's, CPU ms; Lua = "
              "loading the same size of program (the work of luac -p)\n",
              rounds);
  std::printf("%8s %6s %8s %10s %10s %9s %9s %7s\n", "lines", "units", "bytes", "ours", "lua", "ours/line",
              "lua/line", "ratio");
  struct Size {
    int lines, units = 0, error = 0, code = 0;
    std::string source, twin;
    std::vector<double> ours, theirs;
  };
  std::vector<Size> sizes;
  for (int lines : {1000, 2000, 5000, 10000, 100000}) {
    Size z;
    z.lines = lines;
    z.source = GeneratedProgram(lines, false, &z.units);
    z.twin = GeneratedProgram(lines, true, nullptr);
    sizes.push_back(std::move(z));
  }
  // Sizes alternate within a round, so that a change of the machine's load
  // falls on all of them alike.
  for (int r = 0; r < rounds; ++r)
    for (Size& z : sizes) {
      if (z.lines <= SCRIPT_MAX_LINES && !z.error) {  // the compiler's passes end at the line table's last line
        z.ours.push_back(CompileOursMs(z.source, &z.error));
        z.code = Script_HostContext()->codeLength;
        if (z.error)
          std::printf("%8d lines do not compile: error %d (%s) at line %d, code %d bytes\n", z.lines, z.error,
                      Script_HostContext()->errorText, Script_Host()->errorLine, z.code);
      }
      z.theirs.push_back(CompileLuaMs(lua, z.twin));
    }
  double first = 0, last = 0;
  for (const Size& z : sizes) {
    const double l = Median(z.theirs);
    if (z.lines > SCRIPT_MAX_LINES) {
      std::printf("%8d %6d %8zu %10s %10.3f %9s %8.3fus   (a script has at most %d lines)\n", z.lines, z.units,
                  z.source.size(), "-", l, "-", l * 1000 / z.lines, SCRIPT_MAX_LINES);
      continue;
    }
    if (z.error) continue;
    const double o = Median(z.ours);
    std::printf("%8d %6d %8zu %10.3f %10.3f %8.3fus %8.3fus %7.2f\n", z.lines, z.units, z.source.size(), o, l,
                o * 1000 / z.lines, l * 1000 / z.lines, l > 0 ? o / l : 0);
    if (!first) first = o * 1000 / z.lines;
    last = o * 1000 / z.lines;
  }
  if (first > 0)
    std::printf("ours per line, largest script over smallest: %+.0f %% (target: within 30 %%)\n",
                (last / first - 1) * 100);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  bool compile = false;
  std::string lua = "lua5.4";
  std::vector<std::string> only;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::max(1, std::atoi(argv[++k]));
    else if (!std::strcmp(argv[k], "--lua") && k + 1 < argc) lua = argv[++k];
    else if (!std::strcmp(argv[k], "--compile")) compile = true;
    else only.push_back(argv[k]);
  }
  if (compile) return CompileBench(lua, rounds);
  std::printf("%d alternating rounds of fast, Lua 5.4, debugger; CPU ms of a warm run; ratio = median of each "
              "round's ours / Lua (target: fast <= 1.00, debugger <= 1.50)\n",
              rounds);
  std::printf("%-14s %10s %10s %7s %10s %7s  %s\n", "program", "fast", "lua", "ratio", "debugger", "ratio", "result");
  bool failed = false;
  for (const Program& p : Programs()) {
    if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
    std::vector<double> fast, twin, debugger, fastRatio, debuggerRatio;
    bool agree = true;
    double ours = 0, theirs = 0, viaDebugger = 0;
    for (int r = 0; r < rounds; ++r) {
      fast.push_back(RunOurs(p, false, &ours));
      twin.push_back(RunLua(lua, p, &theirs));
      debugger.push_back(RunOurs(p, true, &viaDebugger));
      if (twin.back() > 0 && (!SameResult(p, ours, theirs) || !SameResult(p, viaDebugger, theirs))) agree = false;
      if (twin.back() > 0) {
        fastRatio.push_back(fast.back() / twin.back());
        debuggerRatio.push_back(debugger.back() / twin.back());
      }
    }
    if (*std::min_element(fast.begin(), fast.end()) < 0 || *std::min_element(debugger.begin(), debugger.end()) < 0) {
      std::printf("%-14s failed on our side (see above)\n", p.name);
      failed = true;
      continue;
    }
    if (*std::min_element(twin.begin(), twin.end()) <= 0) {
      std::printf("%-14s the Lua twin failed: is %s installed?\n", p.name, lua.c_str());
      failed = true;
      continue;
    }
    if (!agree) {
      std::printf("%-14s results differ: ours %.17g (debugger path %.17g), Lua's %.17g\n", p.name, ours, viaDebugger,
                  theirs);
      failed = true;
      continue;
    }
    const double fr = Median(fastRatio), dr = Median(debuggerRatio);
    std::printf("%-14s %10.3f %10.3f %7.2f%s %10.3f %7.2f%s  %.10g\n", p.name, Median(fast), Median(twin), fr,
                fr <= 1.0 ? " " : "!", Median(debugger), dr, dr <= 1.5 ? " " : "!", ours);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
