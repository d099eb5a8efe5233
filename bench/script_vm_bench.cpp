// Script virtual machine beside Lua 5.4: each program of the set runs on our
// fast path, as its Lua twin (bench/lua/script_vm.lua, run by lua5.4) and on
// our debugger path with the main loop's budget of 500, one after the other,
// for several rounds. Prints per program the median CPU time of the run phase
// (compiling and Lua's start excluded) and our time over Lua's.
//
//   bench_script_vm [--rounds N] [--lua PROGRAM] [name ...]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_vm.h"

extern char** environ;

namespace {
struct Program {
  const char* name;  // also the Lua twin's name
  std::string source;
};

std::string OtherFunctions(int first, int n) {
  std::string s;
  for (int k = first; k < first + n; ++k)
    s += "func other" + std::to_string(k) + "(int a)\nreturn a + " + std::to_string(k) + "\nendfunc\n";
  return s;
}

std::vector<Program> Programs() {
  const char* const arrayDecl = "var\nint a[1000];\nendvar\n";
  const char* const fillSum = "for i = 0 to 999\na[i] = i\nnext i\nfor i = 0 to 999\ns = s + a[i]\nnext i\n";
  return {
      {"while", "i = 0\nwhile i < 10000000\ni = i + 1\nendwhile\nend_script\n"},
      {"for_mod", "s = 0\nfor i = 1 to 1000000\ns = s + i % 7\nnext i\nend_script\n"},
      {"fib24",
       "func fib(int n)\nif n < 2 then\nreturn n\nendif\nreturn fib(n - 1) + fib(n - 2)\nendfunc\nr = fib(24)\n"
       "end_script\n"},
      {"array_1k", std::string(arrayDecl) + "s = 0\n" + fillSum + "end_script\n"},
      {"array_100k", std::string(arrayDecl) + "s = 0\nfor k = 1 to 100\n" + fillSum + "next k\nend_script\n"},
      {"select8",
       "s = 0\nfor i = 0 to 999999\nselect i % 8\ncase 0\ns = s + 1\ncase 1\ns = s + 2\ncase 2\ns = s + 3\ncase 3\n"
       "s = s + 4\ncase 4\ns = s + 5\ncase 5\ns = s + 6\ncase 6\ns = s + 7\ndefault\ns = s + 8\nendselect\nnext i\n"
       "end_script\n"},
      {"string_ab", "var\nstring s;\nendvar\ns = \"\"\nfor i = 1 to 10000\ns = s + \"ab\"\nnext i\nend_script\n"},
      {"calls_300",
       OtherFunctions(0, 150) + "func add(int a, int b)\nreturn a + b\nendfunc\n" + OtherFunctions(150, 150) +
           "s = 0\nfor i = 1 to 1000000\ns = add(s, i)\nnext i\nend_script\n"},
      {"float_madd", "var\nfloat f;\nendvar\nf = 0.0\nfor i = 1 to 1000000\nf = f * 0.999 + 0.5\nnext i\nend_script\n"},
      {"double_madd",
       "var\ndouble d;\nendvar\nd = 0.0\nfor i = 1 to 1000000\nd = d * 0.999 + 0.5\nnext i\nend_script\n"},
      {"math_sqrt", "var\nfloat s;\nendvar\ns = 0\nfor i = 1 to 1000000\ns = s + Math.sqrt(i)\nnext i\nend_script\n"},
      {"math_sqrt_call", "var\nfloat s;\nendvar\ns = 0\nfor i = 1 to 1000000\ns = Math.sqrt(i)\nnext i\nend_script\n"},
  };
}

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU milliseconds of the program's run phase on one path; negative on a failure.
double RunOurs(const Program& p, bool debuggerPath) {
  Script_SetPersistenceMarker(0);
  Script_ResetRuntime();
  ScriptHost* host = Script_Host();
  ScriptContext* ctx = Script_HostContext();
  if (Script_Compile(host, ctx, p.source.c_str(), nullptr, 2, int(p.source.size()))) {
    std::fprintf(stderr, "%s: compile error %d: %s\n", p.name, host->errorCode, ctx->errorText);
    return -1;
  }
  ctx->goFlag = 1;
  ctx->debuggerActive = debuggerPath ? 1 : 0;
  const double t0 = CpuMs();
  int r = 0;
  while (!(r = Script_RunSlice(host, 500, 1)) && !ctx->run.mainEnded) {
  }
  const double ms = CpuMs() - t0;
  if (r) {
    std::fprintf(stderr, "%s: run-time error %d in line %d\n", p.name, r, host->errorLine);
    return -1;
  }
  return ms;
}

// The Lua twin's CPU milliseconds as it reports them; negative on a failure.
double RunLua(const std::string& lua, const Program& p) {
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
  return std::atof(out.c_str());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string lua = "lua5.4";
  std::vector<std::string> only;
  for (int k = 1; k < argc; ++k) {
    if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::max(1, std::atoi(argv[++k]));
    else if (!std::strcmp(argv[k], "--lua") && k + 1 < argc) lua = argv[++k];
    else only.push_back(argv[k]);
  }
  std::printf("median of %d rounds, CPU ms of the run phase; ratio = ours / Lua 5.4\n", rounds);
  std::printf("%-12s %10s %10s %7s %10s %7s\n", "program", "fast", "lua", "ratio", "debugger", "ratio");
  bool failed = false;
  for (const Program& p : Programs()) {
    if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
    std::vector<double> fast, twin, debugger;
    for (int r = 0; r < rounds; ++r) {
      fast.push_back(RunOurs(p, false));
      twin.push_back(RunLua(lua, p));
      debugger.push_back(RunOurs(p, true));
    }
    const double f = Median(fast), l = Median(twin), d = Median(debugger);
    if (*std::min_element(fast.begin(), fast.end()) < 0 || *std::min_element(debugger.begin(), debugger.end()) < 0) {
      std::printf("%-12s failed on our side (see above)\n", p.name);
      failed = true;
      continue;
    }
    if (*std::min_element(twin.begin(), twin.end()) <= 0) {
      std::printf("%-12s the Lua twin failed: is %s installed?\n", p.name, lua.c_str());
      failed = true;
      continue;
    }
    std::printf("%-12s %10.3f %10.3f %7.2f %10.3f %7.2f\n", p.name, f, l, f / l, d, d / l);
    std::fflush(stdout);
  }
  return failed ? 1 : 0;
}
