// The decoded, fused and loop forms of the run slice against the reference,
// which runs every instruction by its run operation: after every slice, with
// budgets that cut runs and loops anywhere, on both paths, the machine must
// be in the same state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "script/cli_script_arith.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_step.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script_fixture.h"

namespace {

// What the tool does before a slice on the debugger path: a breakpoint set ('b')
// or cleared ('c') on a line, a debug command given ('d'), the debugger left (value 0) or
// taken again (1) ('p'); a slice at -1 ends a list.
struct DebugAction {
  int slice;
  char what;
  int value;
};

struct Scenario {
  const char* name;
  const char* source;
  int breakpointLine;  // set after the third slice on the debugger path, -1 none
  const DebugAction* actions = nullptr;
};

// a loop with a call and an inner loop, for the tool's actions below (lines from 0:
// the function's body 1-2, the call 6, the inner loop 8-10, the next 11)
const char kDebugged[] =
    "func sq(int n)\nt = n * n\nreturn t + 1\nendfunc\ns = 0\nfor i = 1 to 150\ns = s + sq(i) % 13\nk = 0\n"
    "while k < 3\nk = k + 1\nendwhile\nnext i\nend_script\n";
// breakpoints set and cleared while the script runs or halts at one
const DebugAction kToggled[] = {{1, 'b', 9},  {4, 'c', 9},  {5, 'b', 1},  {7, 'c', 1}, {8, 'b', 11},
                                {9, 'b', 6},  {11, 'c', 11}, {13, 'c', 6}, {-1, 0, 0}};
// single steps into, over and out of the call and through the loops, one
// instruction at a time, from a breakpoint
const DebugAction kSteps[] = {{1, 'd', 4},  {2, 'd', 4},  {3, 'd', 4},  {4, 'd', 6},  {5, 'd', 6},  {6, 'd', 4},
                              {7, 'd', 7},  {8, 'd', 5},  {9, 'd', 5},  {10, 'b', 1}, {12, 'd', 6}, {13, 'd', 7},
                              {14, 'd', 6}, {15, 'd', 4}, {16, 'c', 1}, {17, 'd', 6}, {-1, 0, 0}};
// break requests while running and while halted at a breakpoint, each gone on from
const DebugAction kBreaks[] = {{2, 'd', 3}, {4, 'd', 2},  {5, 'd', 3}, {6, 'b', 6},
                               {7, 'd', 2}, {9, 'd', 3},  {10, 'c', 6}, {12, 'd', 2}, {-1, 0, 0}};

// the debugger left and taken again, now and then
const DebugAction kPathsSwitched[] = {{3, 'p', 0},   {6, 'p', 1},   {10, 'p', 0},  {20, 'p', 1},
                                      {40, 'p', 0},  {80, 'p', 1},  {160, 'p', 0}, {320, 'p', 1},
                                      {640, 'p', 0}, {1280, 'p', 1}, {2560, 'p', 0}, {-1, 0, 0}};

// calls of a recursion and of a procedure, for breakpoints on their header
// lines (lines from 0: the function's header 3, the procedure's 9)
const char kCalled[] =
    "var\ndouble dg;\nendvar\nfunc f(int n)\nif n < 2 then\nreturn n\nendif\nreturn f(n - 1) + f(n - 2)\nendfunc\n"
    "proc p(double d)\ndg = dg + d\nendproc\ns = 0\nfor i = 1 to 30\ns = s + f(i % 7)\np(i * 0.5)\nnext i\n"
    "end_script\n";
// breakpoints set and cleared on the header lines after the calls passed them quietly
const DebugAction kHeaders[] = {{1, 'b', 3}, {3, 'c', 3}, {4, 'b', 9}, {6, 'b', 3},
                                {8, 'c', 9}, {9, 'c', 3}, {-1, 0, 0}};
// the same on the bodies' first lines (4, 10), then steps into and out of the calls from there
const DebugAction kBodyStarts[] = {{1, 'b', 4},  {3, 'c', 4},  {4, 'b', 10}, {6, 'b', 4},  {8, 'c', 10},
                                   {9, 'c', 4},  {11, 'b', 10}, {12, 'd', 4}, {13, 'd', 4}, {14, 'd', 6},
                                   {15, 'd', 4}, {16, 'c', 10}, {17, 'd', 7}, {18, 'b', 4}, {19, 'd', 6},
                                   {20, 'c', 4}, {-1, 0, 0}};
// breakpoints set and cleared on the line after the procedure's call (16), a step and a step out there
const DebugAction kAfterCall[] = {{1, 'b', 16}, {3, 'c', 16}, {5, 'b', 16}, {6, 'd', 4},
                                  {7, 'd', 6},  {8, 'c', 16}, {-1, 0, 0}};

// g's recursion of a function to 40, 42 and 44 frames and of a procedure to one more
// (lines from 0: g's body 12-15)
const char kPastScopeDepth[] =
    "func down(int n)\nif n > 0 then\nr = down(n - 1)\nendif\nreturn n\nendfunc\nproc dive(int n)\n"
    "if n > 0 then\ndive(n - 1)\nendif\nendproc\nfunc g(int k)\nt = down(36 + k * 2)\nt = t * 3 + k\n"
    "dive(37 + k * 2)\nreturn t + down(2)\nendfunc\nfor i = 1 to 3\ns = s + g(i)\ns = s + down(i)\nnext i\n"
    "end_script\n";

// loops ending in writes (lines from 0: the local's endwhile 10, the global one's 19)
const char kEndwhiles[] =
    "var\nint a[6];\nendvar\nfunc f(int n)\nvar\nint k;\nendvar\nk = 0\nwhile k < n\nk = k + 2\nendwhile\n"
    "return k\nendfunc\ns = 0\ni = 0\nwhile i < 30 && s >= 0\ns = s + f(i % 5)\ni = i + 1\na[i % 6] = s\n"
    "endwhile\nend_script\n";

// if/else chains in while loops, of a function's locals and of globals: endifs
// and endwhiles after statements, elses jumping to an endif, an endif followed
// by another and by an else; a division by zero at the end (lines from 0: the
// local inner endif 12, the global inner endif 30, the outer one 31)
const char kEndifs[] =
    "func g(int n)\nvar\nint k;\nint s;\nendvar\nk = 0\ns = 0\nwhile k < n\nif k % 3 == 0 then\ns = s + k\n"
    "if s > 50 then\ns = s - 7\nendif\nelse\ns = s ^ k\nendif\nk = k + 1\nendwhile\nreturn s\nendfunc\n"
    "t = 0\ni = 0\nwhile i < 40\nif i % 4 == 1 then\nt = t + g(i)\nelse\nif i % 4 == 2 then\nt = t - 1\nelse\n"
    "t = t + 2\nendif\nendif\ni = i + 1\nendwhile\nx = 10 / (t - t)\nend_script\n";
// breakpoints on endif lines set and cleared while the loops run
const DebugAction kEndifBreaks[] = {{2, 'b', 12}, {6, 'c', 12}, {7, 'b', 31}, {10, 'c', 31}, {-1, 0, 0}};
// the same on the endifs an else jumps to and past (15, 30, 31), set and cleared after the
// jumps passed them quietly
const DebugAction kPassedEndifBreaks[] = {{1, 'b', 30}, {3, 'c', 30}, {4, 'b', 15}, {6, 'c', 15}, {7, 'b', 31},
                                          {8, 'b', 30}, {10, 'c', 31}, {11, 'c', 30}, {-1, 0, 0}};

// sums onto a function's locals in a while: ints, a float, a string (an
// append); a float division by zero at the end (lines from 0: the int sum 12)
const char kLocalSums[] =
    "func f(int n)\nvar\nint s;\nfloat h;\nstring t;\nint m;\nendvar\ns = 0\nh = 0.5\nt = \"\"\nm = 0\n"
    "while m < n\ns = s + m\nh = h + m\nt = t + \"ab\"\nm = m + 1\nendwhile\nreturn s + strlen(t) + h / (n - 3)\n"
    "endfunc\nr = 0\nfor i = 1 to 6\nr = r + f(i)\nnext i\nend_script\n";

// writes of a global, a local, elements going on at the next statement, one
// taking a call's result (lines from 0: the statement after an element write 16)
const char kWritesOn[] =
    "var\nint a[4];\nendvar\nfunc f(int n)\nvar\nint k;\nendvar\nk = n * 2\na[n % 4] = k\nk = k + a[(n + 1) % 4]\n"
    "return k\nendfunc\ns = 0\nfor i = 1 to 40\ns = s + f(i)\na[i % 4] = s % 100\nt = s - i\ns = t + 1\nnext i\n"
    "end_script\n";

// branches on a call's result, falling through into a statement and into a
// call's statement, an if/else in a while (lines from 0: the first then 7)
const char kBranchesOn[] =
    "func g(int n)\nreturn n % 5\nendfunc\nc = 0\ni = 0\nwhile i < 30\nif g(i) > 2 then\nc = c + 1\nendif\n"
    "if i % 4 == 1 then\nc = c + g(i)\nendif\nif i % 3 == 0 then\nc = c + 2\nelse\nc = c - 1\nendif\ni = i + 1\n"
    "endwhile\nend_script\n";

// for loops that run on from their next into the body's first statement: a frame slot's, a
// global's, a float's (lines from 0: the local loop's body 10, the global one's 17, the float one's 21)
const char kForBodies[] =
    "var\nfloat x;\nendvar\nfunc f(int n)\nvar\nint k;\nint t;\nendvar\nt = 0\nfor k = 1 to n\nt = t + k * 2\n"
    "t = t - 1\nnext k\nreturn t\nendfunc\ns = 0\nfor i = 1 to 30\ns = s + i % 5\ns = s + f(3)\nnext i\n"
    "for x = 0.5 to 9.0 step 0.5\ns = s + 1\nnext x\nend_script\n";
// breakpoints set and cleared on the bodies' first lines while the loops run
const DebugAction kForBodyBreaks[] = {{2, 'b', 10},  {5, 'c', 10},  {6, 'b', 21}, {9, 'c', 21},
                                      {10, 'b', 17}, {13, 'c', 17}, {-1, 0, 0}};
// the same on the for lines (9, 16, 20), which the nexts go through into the bodies
const DebugAction kForLineBreaks[] = {{2, 'b', 9},  {5, 'c', 9},  {6, 'b', 16}, {9, 'c', 16},
                                      {10, 'b', 20}, {12, 'c', 20}, {13, 'b', 16}, {14, 'b', 10}, {-1, 0, 0}};

const Scenario kScenarios[] = {
    {"while", "i = 0\nwhile i < 300\ni = i + 1\nendwhile\nend_script\n", 2},
    {"for_mod", "s = 0\nfor i = 1 to 200\ns = s + i % 7\nnext i\nend_script\n", 2},
    {"for_down", "s = 0\nfor i = 50 to 1 step -3\ns = (s - i) * 3\nnext i\nend_script\n", -1},
    {"nested",
     "t = 0\nfor i = 0 to 12\nj = 0\nwhile j < i\nt = t + j * i\nj = j + 1\nendwhile\nif t > 100 then\nt = t - 100\n"
     "endif\nnext i\nend_script\n",
     5},
    {"float_global", "f = 0.5\nn = 0\nwhile n < 40\nn = n + 1\nf = f + 1.5\nendwhile\nend_script\n", -1},
    {"mod_by_zero", "s = 0\nfor i = 5 to -5 step -1\ns = s + 100 % i\nnext i\nend_script\n", -1},
    // for tests of ends computed every round: of a call's result the test's group takes from the
    // stack, of a frame slot stepping down, of an end the body changes
    {"for_end_expressions",
     "func g(int n)\nreturn n * 2\nendfunc\nfunc f(int n)\nvar\nint k;\nint t;\nendvar\nt = 0\n"
     "for k = n * 2 to n - 3 step -1\nt = t + k\nnext k\nreturn t\nendfunc\ns = 0\nfor i = 0 to g(3) + 1\n"
     "s = s + f(i)\nnext i\ne = 9\nfor i = 1 to e - 2\ns = s * 2 - i\ne = e - 1\nnext i\n"
     "for i = 0 to g(2) - 1 step 2\ns = s + i\nnext i\nend_script\n",
     12},
    // for tests against a sum or difference of two places, computed by the next: a frame slot
    // and a constant, the loop's own variable, a global the body changes, a byte (the statement's way)
    {"for_end_sums",
     "var\nbyte b;\nendvar\nfunc f(int n)\nvar\nint k;\nendvar\nt = 0\nfor k = 1 to n + 2\nt = t + k\nnext k\n"
     "return t\nendfunc\ns = 0\nfor i = 0 to 30 - i\ns = s + f(i % 4)\nnext i\nm = 6\nb = 9\n"
     "for i = 0 to m + 4\ns = s + i\nif i == 3 then\nm = b\nendif\nif i == 6 then\nm = 7.5\nendif\nnext i\n"
     "for i = 20 to b - m step -3\ns = s - i\nnext i\nend_script\n",
     9},
    // for loops whose next runs on into a body of long statements (budgets ending inside
    // them): a frame slot's loop stepping down past zero, a global's up, a float's, one whose body
    // starts with a string statement, one the body leaves by changing its variable, a division by zero
    {"next_into_body",
     "var\nstring g;\nendvar\nfunc f(int n)\nvar\nint k;\nint t;\nendvar\nt = 0\nfor k = n to -n step -2\n"
     "t = t * 3 + k % 5 - t / 7 + k * k - (t ^ k) % 11\nnext k\nreturn t\nendfunc\ns = 0\n"
     "for i = -3 to 40 step 3\ns = s + f(i % 6) * 2 - s / 3 + i * i - (s & 255)\nnext i\n"
     "for x = 0.5 to 6.0 step 0.75\ny = y * 0.5 + x * 3.0 - s / 7 + x / 4.0\nnext x\n"
     "for i = 1 to 9\ng = g + \"x\"\ns = s - i * 7 + s % 13\nif s > 5000 then\ni = 20\nendif\nnext i\n"
     "for i = 3 to -3 step -1\ns = s + 1000 / i\nnext i\nend_script\n",
     11},
    {"compare_chain", "c = 0\nfor i = 0 to 90\nif i >= 30 && i <= 60 then\nc = c + 1\nendif\nnext i\nend_script\n",
     -1},
    // repeat loops (a branch back to the loop's start) around if/else on frame slots and
    // globals, one nested in another, one whose body is a single statement
    {"repeat_until",
     "func steps(int n)\nvar\nint c;\nendvar\nc = 0\nrepeat\nif n % 2 == 0 then\nn = n / 2\nelse\n"
     "n = 3 * n + 1\nendif\nc = c + 1\nuntil n == 1\nreturn c\nendfunc\ns = 0\ni = 2\nrepeat\n"
     "k = 0\nrepeat\nk = k + 1\nuntil k >= i % 4\nif i % 3 == 0 then\ns = s + steps(i)\nelse\n"
     "if s > k then\ns = s - k\nendif\nendif\ni = i + 1\nuntil i > 14\nend_script\n",
     11},
    // branches straight on a comparison or && / ||: every comparison on ints,
    // bytes, floats, doubles (a NaN among them), strings (which the general
    // dispatch compares), conditions in a while
    {"branch_on_compare",
     "var\nfloat f;\ndouble d;\ndouble e;\nstring s;\nbyte b;\nendvar\ns = \"m\"\ne = Math.sqrt(-1.0)\nc = 0\n"
     "for i = -5 to 25\nf = i * 0.5\nd = i * 0.25\nb = i\nif f >= 3.0 then\nc = c + 1\nendif\n"
     "if d < 2.0 || e == d then\nc = c + 10\nendif\nif e <> e then\nc = c + 100\nendif\nif b > 200 then\n"
     "c = c + 1000\nendif\nif s <= \"k\" then\nc = c + 7\nendif\nif i == 3 && f <> 2.0 then\nc = c * 2\nendif\n"
     "k = 0\nwhile k < i && (k <= 4 || b == 1)\nk = k + 1\nendwhile\nc = c + k\nnext i\nend_script\n",
     9},
    // every int comparison straight into its branch, operands in every pair of places
    // (globals, a register, frame slots, constants on either side, bytes), below, equal
    // to and above each other
    {"compare_branch_senses",
     "var\nbyte bb;\nint t;\nendvar\nfunc g(int a, int b)\nvar\nint n;\nendvar\nn = 0\nif a < b then\n"
     "n = n + 1\nendif\nif a <= b then\nn = n + 2\nendif\nif a > b then\nn = n + 4\nendif\nif a >= b then\n"
     "n = n + 8\nendif\nif a == b then\nn = n + 16\nendif\nif a <> b then\nn = n + 32\nendif\n"
     "if 1 > a then\nn = n + 64\nendif\nif b <= 1 then\nn = n + 128\nendif\nif 1 <> b then\nn = n + 256\n"
     "endif\nif t == a then\nn = n + 512\nendif\nif a >= t then\nn = n + 1024\nendif\nif t > b then\n"
     "n = n + 2048\nendif\nreturn n\nendfunc\nc = 0\nt = 1\nfor i = -2 to 2\nbb = i + 2\nfor j = -2 to 2\n"
     "c = (c * 7 + g(i, j)) % 100003\nif i > j then\nc = c + 1\nendif\nif j <= i then\nc = c + 3\nendif\n"
     "if i <> j then\nc = c + 5\nendif\nif -1 < i then\nc = c + 11\nendif\nif 2 == j then\nc = c + 13\n"
     "endif\nif i % 3 <= j then\nc = c + 17\nendif\nif bb > 2 then\nc = c + 19\nendif\nif 3 == bb then\n"
     "c = c + 23\nendif\nk = 0\nwhile k <= i + 2\nk = k + 1\nendwhile\nc = c + k\nnext j\nnext i\n"
     "end_script\n",
     53},
    // conditions on ints: comparisons straight into their branches (globals, frame
    // slots, a constant first) and && / || on registers, globals and frame slots,
    // strings assigned to int globals (a breakpoint on a comparison's line)
    {"conditions_retyped",
     "func f(int n)\nvar\nint k;\nendvar\nk = 0\nwhile k < n && k <> 7\nk = k + 1\nendwhile\n"
     "if n && k then\nk = k + 3\nendif\nif 5 > n then\nk = k * 2\nendif\nreturn k\nendfunc\nt = 1\np = 1\nq = 2\n"
     "u = 1\nc = 0\nfor i = 0 to 11\nif i < t then\nc = c + 1\nendif\nif p < q then\nc = c + 4\nendif\n"
     "if u && i > 2 || i > 9 then\nc = c + f(i)\nendif\nif i == 5 then\np = \"ab\"\nq = \"b\"\nt = 20\n"
     "elif i == 8 then\nu = \"x\"\nendif\nnext i\nend_script\n",
     23},
    // && / || whose left side decides it: the right side (ints and int constants only,
    // globals, registers, frame slots) left out, one reading a float or a string computed
    // (the float's & an error at the end); into a while's branch, a register, a chain of
    // them (a breakpoint on the inner while)
    {"conditions_decided_left",
     "var\nfloat f;\nendvar\nfunc h(int n)\nvar\nint k;\nendvar\nk = 0\nwhile k < 40 || (k & 7) <> n\n"
     "k = k + 3\nendwhile\nreturn k\nendfunc\nc = 0\nu = 1\nfor i = 0 to 12\nf = i * 0.5\nj = i % 5\n"
     "while j < 20 || (j & 15) <> 0\nc = c + (j ^ i)\nj = j + 3\nendwhile\nd = i > 6 && (i ^ u) > 3\n"
     "e = i < 3 || i * u - 2 > 5 || !(u > i)\nif i > 8 || f * 2 > 1 then\nc = c + 1\nendif\n"
     "if i >= 4 && (u << 2) + i > 7 then\nc = c + d + e\nendif\ng = i < 5 && (u & 1) == 0\nc = c + g\n"
     "if i == 10 then\nu = \"q\"\nendif\nc = c + h(i % 3)\nif i == 12 then\ng = i < 5 && (f & 1) == 0\nendif\n"
     "next i\nend_script\n",
     18},
    {"locals",
     "func f(int n)\nvar\nint k;\nint acc;\nendvar\nk = 0\nacc = 0\nwhile k < n\nacc = acc + k * k\nk = k + 1\n"
     "endwhile\nreturn acc\nendfunc\nr = 0\nfor i = 0 to 6\nr = r + f(i)\nnext i\nend_script\n",
     9},
    // moves between parameters, locals and globals: of one type, into narrower ints and a
    // double, and a global turned string and back
    {"moves_between_places",
     "var\nbyte gb;\nendvar\nfunc g(int a, int b)\nvar\nint t;\nbyte s;\ndouble d;\nendvar\nwhile b <> 0\n"
     "t = a % b\na = b\nb = t\ns = a\ngb = t\nd = a\nendwhile\nreturn a + s + gb + d\nendfunc\nr = 0\nx = 1\n"
     "for i = 1 to 12\nfor j = 1 to 9\nr = r + g(i * 37, j)\ny = x\nx = r\nnext j\nx = \"s\"\ny = x\nnext i\n"
     "end_script\n",
     12},
    // a statement after others in a group, the target of a branch too,
    // failing its check (12 / 0) runs alone from its own first instruction
    {"later_statement_alone",
     "func f(int n)\nvar\nint a;\nint b;\nendvar\na = 0\nb = n\nfor k = 3 to -3 step -1\nif k > 1 then\n"
     "a = a + 1\nendif\na = a + k\nb = b * 2 + 12 / k\nnext k\nreturn a + b\nendfunc\nr = f(5)\nend_script\n",
     13},
    {"fib", "func fib(int n)\nif n < 2 then\nreturn n\nendif\nreturn fib(n - 1) + fib(n - 2)\nendfunc\nr = fib(9)\n"
            "end_script\n",
     -1},
    {"select",
     "s = 0\nfor i = 0 to 40\nselect i % 4\ncase 0\ns = s + 1\ncase 1\ns = s + 2\ncase 2\ns = s * 2\ndefault\n"
     "s = s - 3\nendselect\nnext i\nend_script\n",
     6},
    {"select_ranges",
     "s = 0\nfor i = 0 to 30\nselect i\ncase 0\ncase 1\ns = s + 100\ncase 5 to 9\ns = s + i\ncase 20 to 25\n"
     "s = s * 2\nendselect\nnext i\nt = 0\nselect \"ab\"\ncase \"ab\"\nt = 1\nendselect\nend_script\n",
     6},
    {"select_default_inside",
     "s = 0\nfor i = -9 to 12\nselect i % 6 - 1\ncase 2\ns = s + 1\ndefault\ns = s * 2\ncase 0\ns = s + 100\n"
     "case 3 to 4\ns = s - 7\nendselect\nselect i * 100\ncase 300\ns = s + 3\ncase 0\ns = s - 1\nendselect\nnext i\n"
     "end_script\n",
     4},
    {"select_many",
     "s = 0\nfor i = -4 to 30\nselect i\ncase 0\ns = s + 1\ncase 1\ncase 2\ns = s + 2\ncase 3\ns = s * 3\ncase 5 to 7\n"
     "s = s - 1\ncase 9\ns = s + 9\ncase 11\ns = 0\ncase 12\ns = s + 12\ncase 13 to 20\ns = s + 13\ncase 21\n"
     "s = s + 21\ncase 23\ns = s - 23\ndefault\ns = s + 100\ncase 25\ns = 1\nendselect\nnext i\nend_script\n",
     5},
    // more cases than the select's own jumps pick: the later ones by the table
    // and by the walk of the list (values too far apart for a table)
    {"select_past_jumps",
     "s = 0\nfor i = -2 to 24\nselect i\ncase 0\ns = s + 1\ncase 1\ns = s + 4\ncase 2\ns = s + 7\ncase 3\n"
     "s = s + 10\ncase 4\ncase 5\ns = s + 16\ncase 6\ns = s + 19\ncase 7\ns = s + 22\ncase 8\ns = s + 25\n"
     "case 9\ns = s + 28\ncase 10\ns = s + 31\ncase 11\ns = s + 34\ncase 12\ns = s + 37\ncase 13\n"
     "s = s + 40\ncase 14\ns = s + 43\ncase 15\ns = s + 46\ncase 16\ns = s + 49\ncase 17\ncase 18\n"
     "s = s + 55\ncase 19\ns = s + 58\ndefault\ns = s * 2\nendselect\nselect i * 300\ncase 0\ns = s - 2\n"
     "case 300\ns = s - 3\ncase 600\ns = s - 4\ncase 900\ns = s - 5\ncase 1200\ns = s - 6\ncase 1500\n"
     "s = s - 7\ncase 1800\ns = s - 8\ncase 2100\ns = s - 9\ncase 2400\ns = s - 10\ncase 2700\n"
     "s = s - 11\ncase 3000\ns = s - 12\ncase 3300\ns = s - 13\ncase 3600\ns = s - 14\ncase 3900\n"
     "s = s - 15\ncase 4200\ns = s - 16\ncase 4500\ns = s - 17\ncase 4800\ns = s - 18\ncase 5100\n"
     "s = s - 19\ncase 5400\nendselect\nnext i\nend_script\n",
     4},
    // selects decided by a table: overlapping cases (the first takes the value), values below and
    // above it, a span of 256 and of 257 values, the lowest and the highest int
    {"select_table_edges",
     "s = 0\nfor i = -3 to 12\nselect i - 2\ncase 3 to 6\ns = s + 1\ncase 5\ns = s + 1000\ncase -1\ns = s * 3\n"
     "case 8\ndefault\ns = s - i\ncase 9\ns = s + 50\nendselect\nselect i * 17 + 51\ncase 0\ns = s + 7\ncase 255\n"
     "s = s + 11\ncase 85 to 86\ns = s + 1\nendselect\nselect i * 17 + 51\ncase 0\ns = s + 5\ncase 256\n"
     "s = s + 3\ncase 119\ns = s * 2\nendselect\nselect i + 2147483635\ncase 2147483646 to 2147483647\ns = s + 5\n"
     "case 2147483640\ns = s + 9\nendselect\nselect i - 2147483645\ncase -2147483648\ns = s + 4\n"
     "case -2147483646 to -2147483644\ns = s - 2\nendselect\nnext i\nend_script\n",
     4},
    {"floats",
     "var\nfloat f;\nfloat g;\nendvar\nf = 0.5\ng = 2.0\nfor i = 1 to 40\nf = f * 1.5 - g / 4.0\nif f > 100.0 then\n"
     "f = f / 3.0\nendif\ng = g + i\nh = i * 0.25 + f\nc = f >= g\nnext i\nend_script\n",
     7},
    // for tests on a global and a parameter whose end changes inside the loop,
    // constants on either side of an operator
    {"for_end_moves",
     "func f(int n)\nvar\nint a;\nendvar\na = 0\nfor k = 0 to n\na = 100 - k * 3 + a\nn = n - 1\nnext k\nreturn a\n"
     "endfunc\nm = 12\nr = 0\nfor i = m to 1 step -2\nr = r + f(i) - 7 / 2\nm = 3\nnext i\nend_script\n",
     -1},
    // a for's next in every form: a frame slot and globals, float variables
    // with int and float steps, negative and zero steps, ends that are
    // expressions or change in the body, a body that assigns the variable,
    // a bound variable, a next reached by a jump (the if's), nested loops with
    // a breakpoint on a for line (the inner one's or the outer one's)
    {"for_next_forms",
     "var\nfloat x;\nfloat y;\nendvar\nfunc g(int n)\nvar\nint k;\nfloat t;\nendvar\nt = 0.0\n"
     "for k = n to 0 step -2\nt = t + k\nif k == 4 then\nk = k - 1\nendif\nnext k\nreturn t\nendfunc\n"
     "s = 0\nfor x = 0.0 to 3.0\ny = y + x\nnext x\nfor x = 2.5 to y * 0.25 - 4.0 step -0.75\ny = y * 0.5 + x\n"
     "next x\nfor i = 0 to 3\nfor j = i to 2\ns = s + j\nnext j\nnext i\nfor x = 2.5 to -0.5 step -0.75\ny = y - x\n"
     "next x\nfor b_i = 1 to 20\nif b_i % 3 == 0 then\n"
     "b_i = b_i + 1\nelse\ns = s + b_i\nendif\nnext b_i\ne = 10\nfor i = 0 to e - 1\ne = e - 1\ns = s + g(i)\n"
     "next i\nfor i = 0 to 5 step 0\ns = s + 1\nif s > 400 then\ni = 6\nendif\nnext i\nend_script\n",
     26},
    // a global's (a bound one's) for loop of step 0 in a function whose body writes no global: the
    // next changes nothing till the body ends it
    {"for_step_zero_global",
     "func spin(int n)\nlocal int c;\nc = 0\nfor b_k = 1 to 3 step 0\nc = c + 1\nif c >= n then\n"
     "b_k = 4\nendif\nnext b_k\nreturn c\nendfunc\nr = spin(300)\nend_script\n",
     -1},
    // float for loops on int steps: a negative one (a global's and a frame slot's), a zero one the
    // body ends by assigning the variable
    {"float_for_int_steps",
     "var\nfloat x;\nendvar\nfunc f(int n)\nvar\nfloat t;\nint c;\nendvar\nc = 0\nfor t = 7.5 to 0.0 step n\n"
     "c = c + 1\nnext t\nreturn c\nendfunc\ns = 0\nfor x = 5.5 to -1.0 step -2\ns = s + f(-1 - s % 3)\nnext x\n"
     "for x = 1.0 to 2.0 step 0\ns = s + 1\nif s > 60 then\nx = 3.0\nendif\nnext x\nend_script\n",
     10},
    // for loops on a function's slots whose steps and ends are slots: an end and a step the body
    // changes, a negative step, an end of another type, a global's loop to a slot, an end summed
    {"for_frame_places",
     "var\nint g;\nendvar\nfunc h(int n, int st)\nlocal int k, e, s, ng;\nlocal float fe;\ns = 0\ne = n\n"
     "for k = 0 to e step st\ns = s + k\ne = e - 1\nnext k\nng = -st\nfor k = n to -n step ng\ns = s * 3 + k\n"
     "if k == 1 then\nng = ng - 1\nendif\nnext k\nfe = n * 0.5\nfor k = 0 to fe\ns = s + 1\nnext k\n"
     "for g = n to e step st\ns = s - g\nnext g\nfor k = e to n + e step st\ns = s + k % 3\nnext k\nreturn s\n"
     "endfunc\nt = 0\nfor i = 1 to 6\nt = t + h(i + 3, i % 3 + 1)\nnext i\nend_script\n",
     9},
    // loops of every kind whose slices end anywhere: int for loops over a function's slots and
    // globals nested in a while with a computed condition and an if that moves its variable, a
    // float for with a negative step, nested for loops over globals with a breakpoint set on the
    // inner one's line
    {"loop_shapes",
     "var\nfloat x;\nendvar\nfunc f(int n)\nvar\nint k;\nint t;\nendvar\nt = 0\nfor k = 0 to n\n"
     "for m = k to 3\nt = t + k * m\nnext m\nnext k\nreturn t\nendfunc\ns = 0\ni = 0\n"
     "while i * 3 < 40 + s % 5\ni = i + 1\nif (i ^ 5) % 7 == 6 then\ni = i + 2\nendif\ns = s + f(i % 4)\n"
     "endwhile\nfor x = 3.0 to -1.0 step -0.5\ns = s + 1\nnext x\nfor g = 0 to 4\nfor h = g to 4\n"
     "s = s + g * h\nnext h\nnext g\nend_script\n",
     29},
    // double constants on either side, results stored into a global's and a local's block
    {"double_constants",
     "var\ndouble g;\nendvar\nfunc h(double x)\nvar\ndouble y;\nendvar\ny = 2.5 - x * 0.5\ny = y / 4.0\n"
     "return y + 1.0\nendfunc\ng = 1.0\nfor i = 1 to 30\ng = 0.75 * g + h(i * 0.5)\ng = g - 0.125\nnext i\n"
     "end_script\n",
     -1},
    // a while's jump back runs on into its condition: an element read and && in
    // it, then a condition whose read goes out of range
    {"while_condition_joined",
     "var\nint a[6];\nendvar\nfor k = 0 to 5\na[k] = 5 - k\nnext k\ni = 0\nwhile a[i] > 1 && i < 5\ni = i + 1\n"
     "endwhile\nj = 0\nwhile a[j] >= 0\nj = j + 2\nendwhile\nend_script\n",
     8},
    {"float_division_by_zero", "var\nfloat f;\nendvar\nf = 8.0\nfor i = 3 to -3 step -1\nf = f / i + 1.0\nnext i\nend_script\n",
     -1},
    {"doubles",
     "var\ndouble d;\ndouble e;\nfloat f;\nendvar\nd = 1.0\nf = 0.5\nfor i = 1 to 40\nd = d * 1.25 + 0.5\ne = d / 3.0\n"
     "if d > 50.0 then\nd = d - 40.0\nendif\ne = e * f\nf = f + 0.25\nnext i\nend_script\n",
     9},
    // one register holding an int, then a double, then an int again, statement after statement
    // (a global's and a local's), and a double of a Math function and a negation taken by an operator
    {"register_types_alternate",
     "var\ndouble d;\ndouble e;\nendvar\nfunc f(int k)\nlocal double t;\nt = k * 0.5\nm = k * 3 + 1\n"
     "t = t * 1.5 - m\nm = m % 4 + k\nreturn t / 2.0 + m\nendfunc\nd = 0.5\nfor i = 1 to 20\nn = i * 3 + 1\n"
     "d = d * 0.5 + i\ne = d / 2.0 + n * 0.25\nm = n % 5 + i\ne = Math.sqrt(d) * 2.0 - e * 0.5 + f(i)\ne = -e\n"
     "next i\nend_script\n",
     10},
    // statements of one operator on a value read anew (a global's and a local's double, a float,
    // ints, a string's length), cut at every instruction by the small budgets: the operator's
    // result is what the stack holds at a slice's end
    {"unary_of_values_read_anew",
     "var\ndouble x;\nfloat f;\nstring t;\nendvar\nfunc g(int n)\nlocal double y;\nlocal int k;\n"
     "y = 0.5\nk = n\nfor j = 1 to n\ny = -y\nk = ~k\nx = x + y\nk = -k\nnext j\nreturn k\nendfunc\n"
     "x = 1.0\nf = 2.5\nt = \"abc\"\nfor i = 1 to 12\nx = -x\nf = -f\ns = -i\nb = !s\nc = ~s\n"
     "n = strlen(t)\nt = t + \"d\"\ns = s + g(i % 4) + n\nnext i\nend_script\n",
     9},
    // doubles of globals, locals and parameters beside ints, a double compared
    // in a while, results into a float array; a double whose value is an int's
    {"doubles_mixed",
     "var\ndouble g;\nfloat fa[6];\nint n;\nendvar\nfunc w(double x, int k)\nvar\ndouble y;\nendvar\n"
     "y = x\nwhile y < 40.0\ny = y * 1.5 + k\nn = n + 1\nendwhile\nreturn y - x\nendfunc\ng = 0.5\n"
     "for i = 0 to 5\ng = g * 0.25 + w(g, i) / 8.0\nfa[i] = g - i * 0.5\nif fa[i] > g then\nn = n - 1\nendif\nnext i\n"
     "g = n\ng = g / 3\nend_script\n",
     12},
    // double locals and parameters assigned: from a local, a negation, a
    // global, a call's result, a float and an int (converted), into a float;
    // the last assignment's division by zero ends it
    {"double_slots_assigned",
     "var\ndouble g;\nendvar\nfunc half(double x)\nreturn x * 0.5\nendfunc\nfunc acc(double x, int n)\n"
     "local double s, t, u;\nlocal float f;\ns = 1.0\nt = x\nf = 0.5\nfor k = 1 to n\nu = -s\ns = u\n"
     "t = t / k\nx = t\nu = half(x)\nt = f\nf = u\ns = g\ng = s * 2.0 + k\nt = k\nnext k\n"
     "return s + t + u + x\nendfunc\ng = 0.25\nfor i = 1 to 6\ng = g + acc(i * 1.5, i)\nnext i\n"
     "g = acc(1.0, 0) / 0\nend_script\n",
     10},
    // recursion on doubles returning a parameter (the last double one or another)
    // or a sum of calls' results, a double local and an int parameter in the frame
    {"double_recursion_results",
     "var\ndouble chk;\nendvar\nfunc fd(double x, double y, int k)\nlocal double t;\nif x < 2.0 then\n"
     "if k % 2 == 0 then\nreturn x\nendif\nreturn y\nendif\nt = x * 0.25\n"
     "return fd(x - 1.0, y + t, k + 1) + fd(x - 2.0, t, k) * 0.5\nendfunc\nchk = 0.0\nfor i = 1 to 5\n"
     "chk = chk + fd(2.5 + i % 3, 0.5, i)\nnext i\nend_script\n",
     16},
    // doubles, floats and strings as arguments and results at depth: a call's
    // result kept on the stack across the next call, a double local read before
    // it is written, short strings built in blocks that doubles held before
    {"values_across_calls",
     "var\ndouble chk;\nfloat fk;\nstring s;\nendvar\nfunc fl(float f, int n)\nif n < 1 then\nreturn f\nendif\n"
     "return fl(f * 0.5, n - 1) + f\nendfunc\nfunc dd(double x, int n)\nlocal double z;\nlocal string t;\n"
     "z = z + x\nt = \"a\"\nif n < 1 then\nreturn z\nendif\nreturn dd(x * 0.5, n - 1) + dd(z - 1.0, n - 2) * 0.25\n"
     "endfunc\nfunc tx(string a, int n)\nif n < 1 then\nreturn a + \"b\"\nendif\nreturn tx(a, n - 1)\nendfunc\n"
     "chk = 0.0\nfor i = 1 to 6\nchk = chk + dd(1.1 * i + 0.3, i % 4)\nfk = fk + fl(i * 0.75, i % 3)\n"
     "s = tx(s, i % 3)\nnext i\nend_script\n",
     14},
    // a double beside an int on the right (a global, a slot, the loop's, a
    // call's result that is an int or a double by turns, a constant) in
    // arithmetic and comparisons; a division by an int zero ends it
    {"double_beside_int",
     "var\ndouble d;\ndouble e;\nint n;\nendvar\nfunc h(int k)\nif k % 2 == 0 then\nreturn k\nendif\n"
     "return k * 0.5\nendfunc\nfunc z(double x, int m)\nlocal double t;\nlocal int j;\nt = 1.0\nj = m\n"
     "while t < x + j\nt = t * x / j + m\nj = j + 1\nendwhile\nreturn t - m\nendfunc\nd = 10.0\nn = 3\n"
     "for i = -3 to 3\ne = d / n + d * i - d - i\nif e < i then\nd = d + 1.0\nendif\n"
     "if d >= n * 4 then\nd = d - 2\nendif\ne = e + d / h(i + 4) + z(1.5, i + 4)\nnext i\nd = d / (n - 3)\n"
     "end_script\n",
     11},
    // one division's operands doubles, a double beside an int either way, then
    // both ints (an int division), by what the calls return
    {"double_form_operands_turn",
     "var\nfloat f;\ndouble q;\nendvar\nfunc g(int k)\nif k % 3 == 0 then\nreturn k\nendif\nreturn k * 0.5\n"
     "endfunc\nfunc h(int k)\nif k % 2 == 0 then\nreturn k\nendif\nreturn k * 0.25\nendfunc\nfor i = 1 to 12\n"
     "f = g(i) / h(i + 2)\nq = q + g(i) * 3 - h(i + 1)\nnext i\nend_script\n",
     7},
    {"bound_double_loop",
     "var\ndouble b_d;\ndouble e;\nendvar\nb_d = 1.0\ne = 3.0\nfor i = 1 to 80\ne = e * 1.0\nb_d = b_d * 0.5 + 1.0\n"
     "next i\nend_script\n",
     -1},
    {"double_division_by_zero",
     "var\ndouble d;\nendvar\nd = 5.0\nfor i = 2 to -2 step -1\nd = d / i\nnext i\nend_script\n", -1},
    {"number_loops",
     "var\nfloat f;\ndouble d;\nfloat q;\nendvar\nf = 1.0\nd = 2.0\nfor i = 1 to 60\nf = f * 0.75 + 1.5\nd = d * 1.25 - 0.5\n"
     "n = n + i\nnext i\nfor i = 5 to -5 step -1\nq = 10.0 / i\nnext i\nend_script\n",
     9},
    {"strings",
     "var\nstring s;\nstring t;\nendvar\ns = \"\"\nfor i = 1 to 30\ns = s + \"ab\"\nt = s + chr(65 + i % 26)\n"
     "if t == \"ababC\" then\nn = i\nendif\nnext i\nend_script\n",
     6},
    {"arrays",
     "var\nint a[20];\nfloat b[5];\nendvar\nfor i = 0 to 19\na[i] = i * i\nnext i\ns = 0\nfor i = 0 to 19\ns = s + a[i]\n"
     "b[i % 5] = b[i % 5] + 0.5\nnext i\nx = a[20]\nend_script\n",
     5},
    {"array_loops",
     "var\nint a[50];\nendvar\nfor i = 0 to 49\na[i] = i\nnext i\ns = 0\nfor k = 1 to 3\nfor i = 0 to 49\ns = s + a[i]\n"
     "next i\nnext k\nfor i = 0 to 60\na[i] = s\nnext i\nend_script\n",
     9},
    {"array_write_read_loop",
     "var\nint a[40];\nendvar\nk = 3\ns = 0\nfor i = 0 to 39\na[i] = k\ns = s + a[i]\nnext i\nend_script\n", 7},
    {"array_loop_reads_beyond",
     "var\nint a[30];\nendvar\nfor i = 0 to 29\na[i] = 29 - i\nnext i\nt = 7\nfor i = 0 to 40\nt = t - a[i]\nnext i\n"
     "end_script\n",
     7},
    {"calls",
     "func other(int a)\nreturn a * 3\nendfunc\nfunc add(int a, int b)\nreturn a + b\nendfunc\n"
     "func twice(float x)\nreturn x * 2.0\nendfunc\ns = 0\nfor i = 1 to 30\ns = add(s, i)\ns = other(s) % 1000\n"
     "f = twice(i * 0.5)\nnext i\nend_script\n",
     10},
    {"call_kinds",
     "var\nstring g;\nendvar\nproc p(int n)\nlocal string t;\nlocal double d;\nt = \"x\"\nd = n * 0.5\ng = g + t\n"
     "endproc\nfunc s(int n)\nreturn chr(65 + n)\nendfunc\nfunc q(int n)\nif n > 3 then\nreturn n\nendif\nendfunc\n"
     "for i = 1 to 12\np(i)\ng = g + s(i)\nk = q(i)\nnext i\nend_script\n",
     19},
    {"string_appends",
     "var\nstring s;\nstring u;\nstring e;\nendvar\nu = chr(300)\nfor i = 1 to 25\ns = s + \"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\"\n"
     "u = u + \"ab\"\ne = e + \"\"\nnext i\nfor i = 1 to 310\ns = s + \"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\"\nnext i\nn = strlen(s)\nend_script\n",
     6},
    {"recursion_overflow", "func r(int n)\nreturn r(n + 1) + 1\nendfunc\nx = r(0)\nend_script\n", 1},
    // int functions whose calls run without stack places: two parameters, a
    // call among another call's arguments, a remainder, a breakpoint inside,
    // and a division by zero deep down that the engine reports
    {"int_functions",
     "func gcd(int a, int b)\nif b == 0 then\nreturn a\nendif\nreturn gcd(b, a % b)\nendfunc\n"
     "func ack(int m, int n)\nif m == 0 then\nreturn n + 1\nendif\nif n == 0 then\nreturn ack(m - 1, 1)\nendif\n"
     "return ack(m - 1, ack(m, n - 1))\nendfunc\n"
     "func d(int n)\nif n == 0 then\nreturn 10 / n\nendif\nreturn d(n - 1) + 1\nendfunc\n"
     "g = gcd(1071, 462) + gcd(17, 5)\na = ack(2, 2)\nx = d(4)\nend_script\n",
     13},
    {"nested_calls",
     "func g(int a)\nreturn a * 2\nendfunc\nfunc f(int a, int b)\nreturn a - b\nendfunc\nproc p()\nn = n + 1\nendproc\n"
     "func h(float x)\nreturn x\nendfunc\ns = 0\nfor i = 1 to 20\ns = s + f(g(i), f(i, 3))\np()\nq = h(i * 0.5)\n"
     "next i\nend_script\n",
     11},
    {"early_returns",
     "var\nfloat f;\nendvar\nfunc lim(int n, int m)\nif n > m then\nreturn m\nendif\nreturn n\nendfunc\n"
     "func half(float x)\nif x < 2.0 then\nreturn x * 0.5\nendif\nreturn x\nendfunc\n"
     "func q(int n)\nif 10 / n > 2 then\nreturn 1\nendif\nreturn 0\nendfunc\n"
     "for i = 1 to 30\nt = lim(i, 12) + lim(20, i)\nf = half(i * 0.25)\nk = q(i - 15)\nnext i\nend_script\n",
     5},
    {"select_loop",
     "var\nint q;\nendvar\nq = 3\ns = 0\nfor i = -20 to 40\nselect i % 8\ncase 0\ns = s + 1\ncase 1\ncase 2\n"
     "s = s * 3 - i\ncase -5 to -1\nb_n = i\ncase 4\nq = q - 1\ncase 5\ns = s / q\ncase 7\nendselect\n"
     "next i\nend_script\n",
     11},
    {"select_loop_ranges",
     "s = 0\nt = 0\nfor i = 0 to 90\nselect i % 16\ncase 0\ns = s + 1\ncase 1\ns = s + 2\ncase 2\ns = s - 3\n"
     "case 3\nt = t + i\ncase 4\ns = s + 5\ncase 5\ns = s + 6\ncase 6\ns = s + 7\ncase 7\ns = s + 8\n"
     "case 8 to 10\ns = s * 2\ncase 12\nt = 0\ndefault\ns = s - t\nendselect\nnext i\nend_script\n",
     9},
    {"call_loop",
     "func add(int a, int b)\nreturn a + b\nendfunc\nfunc mix(int a, int b, int c)\nreturn b - a * c\nendfunc\n"
     "k = 5\ns = 0\nfor i = 1 to 60\ns = add(s, i)\nt = t + s % 7\nnext i\nfor i = 1 to 30\nu = mix(i, u, 3)\n"
     "next i\nfor i = 1 to 30\nv = add(k, 2)\nnext i\nend_script\n",
     1},
    {"call_loop_errors",
     "var\nint k;\nendvar\nfunc q(int a, int b)\nreturn a / b\nendfunc\nfunc g(int a)\nreturn a * k\nendfunc\nk = 2\n"
     "for i = 1 to 20\nw = g(i)\nnext i\nfor i = 4 to -4 step -1\nw = q(100, i)\nnext i\nend_script\n",
     4},
    {"call_loop_kinds",
     "var\nfloat f;\nendvar\nfunc add(int a, int b)\nreturn a + b\nendfunc\nfunc id(int a)\nreturn a\nendfunc\n"
     "for i = 1 to 20\nf = add(i, 1)\nnext i\nfor i = 1 to 20\nb_n = id(i)\nnext i\nfor i = 1 to 20\nb_n = id(i)\n"
     "n = add(n, id(i))\nnext i\n"
     "f = 2.5\nfor i = 1 to 5\nn = add(f, i)\nnext i\nend_script\n",
     -1},
    {"call_loop_deep",
     "func add(int a, int b)\nreturn a + b\nendfunc\nfunc r(int n)\nif n > 0 then\nreturn r(n - 1)\nendif\n"
     "for i = 1 to 30\ns = add(s, i)\nnext i\nreturn s\nendfunc\nx = r(45)\ny = r(3)\nend_script\n",
     -1},
    // arrays of more than one index, and of structures; an index beyond one
    // axis ends the script with its error
    {"array_2d",
     "var\nint a[4][5];\nfloat b[3][2];\nendvar\nfor i = 0 to 3\nfor j = 0 to 4\na[i][j] = i * 10 + j\nnext j\nnext i\n"
     "s = 0\nfor i = 0 to 3\nfor j = 0 to 4\ns = s + a[i][j] * (j + 1)\nb[i % 3][j % 2] = b[i % 3][j % 2] + 0.5\n"
     "next j\nnext i\na[3][4] = a[0][1] + a[2][3]\nend_script\n",
     7},
    {"array_2d_beyond_first", "var\nint a[4][5];\nendvar\nfor i = 0 to 9\na[i][2] = i\nnext i\nend_script\n", 4},
    {"array_2d_beyond_second", "var\nint a[4][5];\nendvar\nfor j = 0 to 9\ns = s + a[1][j]\nnext j\nend_script\n",
     4},
    {"array_2d_negative", "var\nint a[4][5];\nendvar\nfor j = 2 to -2 step -1\na[j][j] = 7\nnext j\nend_script\n", -1},
    {"array_3d",
     "var\nint a[2][3][4];\nendvar\nfor i = 0 to 1\nfor j = 0 to 2\nfor k = 0 to 3\na[i][j][k] = i * 100 + j * 10 + k\n"
     "next k\nnext j\nnext i\ns = 0\nfor i = 0 to 1\nfor j = 0 to 2\nfor k = 0 to 3\ns = s + a[i][j][k]\nnext k\n"
     "next j\nnext i\nt = a[1][2][3] - a[0][1][2]\nend_script\n",
     8},
    {"array_3d_beyond_each",
     "var\nint a[2][3][4];\nendvar\nfor n = 0 to 5\nx = a[1][2][n]\nnext n\nend_script\n", 4},
    {"array_3d_beyond_middle",
     "var\nint a[2][3][4];\nendvar\nfor n = 0 to 5\na[1][n][0] = n\nnext n\nend_script\n", -1},
    {"array_3d_beyond_first",
     "var\nint a[2][3][4];\nendvar\nfor n = 0 to 5\ns = s + a[n][0][3]\nnext n\nend_script\n", -1},
    // bytes of arrays and of a structure's field that operators take (as the ints they stand
    // for: comparisons, shifts, bitwise, arithmetic, &&, ~ and -), beside a byte read into a
    // variable and one passed on, whose type stays a byte's
    {"byte_elements_in_operators",
     "typedef\ntB = struct\nbyte v;\nint n;\nendstruct;\nendtypedef\nvar\nbyte bb[6];\ntB q[3];\nbyte c;\nendvar\n"
     "for i = 0 to 5\nbb[i] = i * 61 + 7\nnext i\nk = 0\nfor i = 1 to 5\nif bb[i] > bb[k] then\nk = i\nendif\n"
     "x = x ^ (bb[i] << 8) | bb[i - 1] % 7\ny = bb[i] - 300 - bb[k] * bb[i] / 3\nz = ~bb[i]\nv = -bb[k]\n"
     "if bb[i] && bb[i] >= 100 then\nc = bb[i]\nendif\nq[i % 3].v = bb[i]\nw = w + q[i % 3].v * 2 - q[i % 3].v\n"
     "u = bb[i]\nt = itoa(bb[i])\nnext i\nend_script\n",
     11},
    // words and dwords of arrays and of a structure's fields that operators take (as the ints
    // they stand for: comparisons, shifts, bitwise, arithmetic, division, &&, !, ~ and -): a word
    // above an int16's range, a dword beyond an int's; beside ones read into variables
    {"word_elements_in_operators",
     "typedef\ntW = struct\nword v;\ndword d;\nendstruct;\nendtypedef\nvar\nword ww[6];\ndword dd[6];\ntW q[3];\n"
     "word c;\nendvar\nfor i = 0 to 5\nww[i] = 65535 - i * 9000\ndd[i] = i * 1000000000\nnext i\nk = 0\n"
     "for i = 1 to 5\nif ww[i] > ww[k] || dd[i] < dd[k] then\nk = i\nendif\nx = x ^ (ww[i] << 8) | dd[i - 1] % 7\n"
     "y = ww[i] - 300 - dd[k] / (ww[i] + 1) + ww[k] * 3\nz = ~ww[i]\nz = z + (dd[i] >> 3)\nv = -ww[k]\nv = v - dd[k]\n"
     "if ww[i] && !dd[i - 1] then\nc = ww[i]\nendif\nq[i % 3].v = ww[i]\nq[i % 3].d = dd[i]\n"
     "w = w + q[i % 3].v * 2 - q[i % 3].d\nu = dd[i]\nt = ww[i]\nnext i\nend_script\n",
     9},
    // a later index leaving its axis below 0 or above it once the forms ran typed: a frame
    // slot's byte array written, a global double array and a frame slot's structure array read
    {"element_later_index_negative",
     "func f(int n)\nvar\nbyte b[3][4];\nint s;\nendvar\nfor k = 2 to -2 step -1\nb[1][k] = k + n\n"
     "s = s + b[1][k] * 2 + b[2][3 - k]\nnext k\nreturn s\nendfunc\nr = f(5)\nend_script\n",
     7},
    {"element_third_index_negative",
     "var\ndouble d[2][3][2];\nendvar\nfor k = 1 to 0 step -1\nd[1][2][k] = k * 0.5 + 1.0\nnext k\n"
     "for k = 1 to -2 step -1\nx = x + d[1][2][k] * 2.0\nnext k\nend_script\n",
     -1},
    {"element_field_second_index_beyond",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nfunc f()\nvar\ntPt p[2][3];\nint s;\n"
     "endvar\nfor k = 0 to 4\np[1][k].y = k * 3\ns = s + p[1][k].y + p[0][k].x\nnext k\nreturn s\nendfunc\n"
     "r = f()\nend_script\n",
     15},
    {"struct_array",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\ntPt p[6];\nendvar\ns = 0\nfor k = 1 to 3\n"
     "for i = 0 to 5\np[i].x = i * k\np[i].y = p[i].x + 1\nnext i\nfor i = 0 to 5\ns = s + p[i].x * p[i].y\nnext i\n"
     "next k\nfor i = 0 to 9\np[i].y = i\nnext i\nend_script\n",
     12},
    {"struct_array_float_field",
     "typedef\ntPq = struct\nint n;\nfloat f;\nendstruct;\nendtypedef\nvar\ntPq q[4];\nfloat h;\nendvar\n"
     "for i = 0 to 5\nq[i % 4].f = q[i % 4].f + 0.5\nh = h + q[i % 4].f * 2.0\nq[i].n = q[i % 4].n + i\nnext i\n"
     "end_script\n",
     11},
    // loops whose steps read or write elements of two or three indices and
    // fields of structures, of each value's shape; a float array and a
    // bound one; the last loop's index leaves the first axis
    {"element_loops",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\nint a[3][4];\nint c[2][3][2];\ntPt p[5];\n"
     "float f[2][3];\nint b_a[40][2];\nendvar\nfor i = 0 to 2\nfor j = 0 to 3\na[i][j] = i * 4 + j\nnext j\nnext i\n"
     "for j = 0 to 3\nx = a[2][j]\ny = y - a[1][j]\nnext j\nfor m = 0 to 1\nc[1][2][m] = m\nc[0][m][m] = 7 - m * 2\n"
     "next m\nfor i = 0 to 4\np[i].y = i + 3\np[i].x = x\ny = y + p[i].y\nx = p[i].x\nnext i\nfor j = 0 to 2\n"
     "f[1][j] = j\nnext j\nfor j = 0 to 39\nb_a[j][1] = j * 3\nnext j\nfor j = 0 to 5\nx = x + a[j][3]\nnext j\n"
     "end_script\n",
     21},
    // a callee's first group entered straight from the call: on parameters of
    // every kind (proved by the frame), on a local (checked), and at depth
    {"callee_entry",
     "var\ndouble x;\nendvar\nfunc m(int a, double d, float f, string s)\nreturn a + d * f + strlen(s)\nendfunc\n"
     "func l(int a)\nlocal int t;\nt = a * 2\nreturn t + m(a, 0.25, 2.0, \"\")\nendfunc\n"
     "func r(int n, double d)\nif n < 1 then\nreturn d\nendif\nreturn r(n - 1, d * 1.5) + n\nendfunc\n"
     "x = 0.0\nfor i = 1 to 12\nx = x + m(i, i * 0.5, 1.5, \"ab\")\nk = l(i)\nx = x + r(i % 5, 0.5)\nnext i\nend_script\n",
     5},
    // an int or float constant beside a double or float operand, on either
    // side, of every arithmetic operator and comparison, dividing by zero last
    {"widened_constants",
     "var\ndouble d;\nfloat f;\ndouble e;\nendvar\nd = 0.5\nf = 0.25\nfor i = 1 to 9\nd = d * 1.5 + 3 - 0.125\n"
     "e = 7 / d - d / 2.5\nf = f * 3 + 1 - 2 / f\nif d > 4 && 10 >= d && f < 100.5 && 3 <> f then\nk = k + 1\nendif\n"
     "d = d - 2\nnext i\nd = d / 0\nf = f / 0\nend_script\n",
     8},
    // deep recursion, and two functions calling each other
    {"recursion_depth",
     "func down(int n)\nif n <= 0 then\nreturn 0\nendif\nreturn down(n - 1) + n\nendfunc\n"
     "func even(int n)\nif n == 0 then\nreturn 1\nendif\nreturn odd(n - 1)\nendfunc\n"
     "func odd(int n)\nif n == 0 then\nreturn 0\nendif\nreturn even(n - 1)\nendfunc\n"
     "a = down(40)\nb = even(37)\nc = down(20) + even(10)\nend_script\n",
     3},
    // returns going on after the caller's drop: values below the call's frame,
    // a local declared (run alone) in the callee, a procedure, recursion that
    // runs into the stack's end in the last round
    {"call_continuations",
     "var\nint g;\nendvar\nfunc leaf(int a, int b)\nreturn a * b - g\nendfunc\nfunc lp(int n)\nlocal int k;\n"
     "k = n + 1\nreturn leaf(k, 2) + leaf(n, k) * leaf(k + 1, 3) - k\nendfunc\nfunc deep(int n, int m)\n"
     "if n <= 0 then\nreturn m\nendif\nreturn m + deep(n - 1, m + 1) + lp(n) % 7\nendfunc\nproc side(int n)\n"
     "g = g + n % 3\nendproc\nfor i = 1 to 6\nside(i)\ng = g + deep(i * 6, i) % 100\nx = lp(i) + lp(g % 5)\n"
     "next i\nend_script\n",
     15},
    // calls on parameters and locals of every kind at depth: string recursion
    // building its result, narrow ints, a procedure whose frame holds a double
    // and a string block, double recursion, a division by zero five frames down
    {"call_parameter_kinds",
     "var\nstring g;\ndouble dg;\nendvar\nfunc cat(string s, int n)\nif n <= 0 then\nreturn s\nendif\n"
     "return cat(s + chr(65 + n % 26), n - 1)\nendfunc\nfunc narrow(byte b, word w, char c, bool f)\nif f then\n"
     "return b + w + c\nendif\nreturn b - w\nendfunc\nproc keep(double x, string s)\nlocal double y;\n"
     "local string t;\ny = x * 2.0\nt = s + \"!\"\ndg = dg + y\ng = t\nendproc\nfunc rd(double x, int n)\n"
     "local double z;\nz = x + n\nif n < 1 then\nreturn z\nendif\nreturn rd(z * 0.5, n - 1) + z\nendfunc\n"
     "func bad(int n)\nif n == 0 then\nreturn 1 / n\nendif\nreturn bad(n - 1)\nendfunc\nfor i = 1 to 8\n"
     "g = cat(\"a\", i)\nk = narrow(i * 20, i * 1000, 65 + i, i % 2 == 0)\nkeep(i * 0.25, g)\n"
     "dg = dg + rd(i * 1.5, i % 4)\nnext i\nx = bad(5)\nend_script\n",
     28},
    // arguments from every place (a global of changing type, a constant, a
    // parameter, a register, a double) into functions and a procedure
    {"argument_places",
     "var\ndouble dv;\nendvar\nfunc mix(int a, float b, int c, int d)\nreturn a + c * d + b\nendfunc\n"
     "func outer(int n, double x)\nreturn mix(n, x, n + 1, 4) + x\nendfunc\nproc keep(int a, int b)\n"
     "t = t + a - b\nendproc\nt = 0\ns = 0\nfor i = 1 to 15\nif i % 3 == 0 then\nv = i * 0.5\nelse\nv = i\n"
     "endif\ndv = dv + v\ns = s + mix(v, 2.5, i, 7) + outer(i, dv)\nkeep(v, i)\nnext i\nend_script\n",
     7},
    // a procedure whose call a slice's end cuts (its frame built by the instructions) calling a
    // function of a double result (a built frame left the other way) before its own return
    {"returns_after_other_returns",
     "var\ndouble dg;\nendvar\nfunc half(double x)\nreturn x * 0.5\nendfunc\nproc bump(int a)\n"
     "dg = dg + half(a)\nendproc\nfunc one(int a)\nk = half(a)\nreturn a + 1\nendfunc\ndg = 0.0\n"
     "s = 0\nfor i = 1 to 20\nbump(i)\ns = s + one(i)\nnext i\nend_script\n",
     7},
    // double recursion that runs into the stack's end
    {"double_recursion_overflow", "func r(double x)\nreturn r(x + 1.0) + 0.5\nendfunc\nd = r(0.0)\nend_script\n", 1},
    // double locals beside an int one, read before they are written (0.0), written from
    // the parameter, an int and a double; then a recursion on them till the stack is full
    {"double_locals_recursion",
     "var\ndouble g;\nendvar\nfunc dl(double x, int n)\nlocal double a;\nlocal int k;\nlocal double b;\n"
     "g = g + a + b\na = x * 0.5\nb = n\nk = a + 2\nif n <= 0 then\nreturn a + b\nendif\n"
     "return dl(x + 1.0, n - 1) + b - k\nendfunc\nfor i = 1 to 4\ng = g + dl(i * 0.25, i * 3)\nnext i\n"
     "g = g + dl(0.5, 100)\nend_script\n",
     7},
    // functions whose locals go on into the statement after them: one on parameters
    // writing a local (a breakpoint there), one on its locals only, one on a parameter
    // and a global, two declarations in a row; then a recursion till the stack is full
    {"locals_go_on",
     "var\ndouble g;\nendvar\nfunc a(float v, int n)\nlocal float r;\nlocal int k;\nr = v * 0.5 + n\n"
     "k = n * 2\nreturn r + k\nendfunc\nfunc b(int n)\nlocal double t;\nt = 1.5\nif n <= 0 then\nreturn t\n"
     "endif\nreturn b(n - 1) + t * n\nendfunc\nproc c(float x)\nlocal float y;\ng = g + x\nendproc\n"
     "for i = 1 to 12\ng = g + a(i * 0.25, i % 3) + b(i % 4)\nc(i * 0.5)\nnext i\ng = g + b(1000)\nend_script\n",
     6},
    // a call right after a function's locals, recursing till the stack is full (the
    // locals' room checked with the call's frame), of frames of two sizes
    {"locals_call_overflow",
     "func e(int n)\nlocal int p, q, u, w;\nreturn e(n - 1) + n\nendfunc\nx = e(5)\nend_script\n", 2},
    {"locals_call_overflow_odd",
     "func e(int n, int m)\nlocal int p, q, u;\nreturn e(n - 1, m) + n\nendfunc\nx = e(5, 1)\nend_script\n", 2},
    // a statement cut by the budget, its values taken back in the next slice, going on into a
    // call that needs the stack's room, recursing till the stack is full (two frame phases)
    {"cut_then_call_overflow",
     "proc r(int n, int m)\nlocal int a, b;\na = n + m\nb = a - n\nr(b, a)\nendproc\nproc w()\nr(1, 2)\n"
     "endproc\nw()\nend_script\n",
     3},
    {"cut_then_call_overflow_shifted",
     "proc r(int n, int m)\nlocal int a, b;\na = n + m\nb = a - n\nr(b, a)\nendproc\nproc w()\n"
     "local int p, q;\nr(1, 2)\nendproc\nw()\nend_script\n",
     3},
    // double results taken by the next operator as its first or second operand (beside a
    // global, a slot, an element, a constant, an int's or a Math function's result), by a
    // comparison and a division by a double zero, which ends it
    {"double_results_handed",
     "var\ndouble d;\ndouble e;\ndouble w[4];\nint n;\nendvar\nfunc g(double x, int k)\nlocal double t;\n"
     "t = x * 0.5\nt = (t + x) * (x - 0.25) / (k + 1.5)\nreturn 2.0 - t * t + (-x) * 0.125 - k\nendfunc\n"
     "d = 0.5\ne = 1.0\nn = 2\nfor i = 1 to 40\ne = 1.0 / (d * d + 1.0) - 0.5 / (e * e * e + 2.0)\n"
     "d = (d + e) * 0.75 + n\nw[i % 4] = (i * 2) + d * e - w[(i + 3) % 4] * (e - d)\n"
     "if d * 2.0 > e + w[(i + 1) % 4] then\nd = d - Math.sqrt(d) * 0.5\nendif\n"
     "e = e + g(e * 0.5, i % 3) / (i + 0.5)\nnext i\nd = e / (d - d)\nend_script\n",
     16},
    // errors twelve calls deep, with doubles and strings in every frame below:
    // a division by zero, an index beyond the array; and a recursion on a string
    // and a double till the stack is full
    {"recursion_error_divide",
     "func dv(double x, int n, string t)\nlocal double y;\ny = x + 100 / n\nreturn dv(x + 1.0, n - 1, t + \"a\") + y\n"
     "endfunc\nr = 0.0\nfor i = 1 to 3\nr = r + dv(0.5, 12 + i, \"\")\nnext i\nend_script\n",
     3},
    {"recursion_error_index",
     "var\nint a[12];\nendvar\nfunc ix(int n, double d)\na[n] = a[n] + 1\nif n == 11 then\nreturn d\nendif\n"
     "return ix(n + 1, d * 2.0) + a[n]\nendfunc\nr = 0.0\nfor i = 0 to 2\nr = r + ix(i, 1.0)\nnext i\n"
     "r = r + ix(-12, 0.5)\nend_script\n",
     4},
    {"string_recursion_overflow",
     "func sf(string s, double d)\nif d > 1000.0 then\nreturn 0\nendif\nreturn sf(s + \"b\", d + 1.0) + strlen(s)\n"
     "endfunc\nk = sf(\"\", 0.0)\nend_script\n",
     4},
    // int calls of four parameters in nested loops: one after a value its list pushes before
    // the frame, one in a condition, a procedure on a global (a breakpoint on the function's header)
    {"call_lists_nested",
     "var\nint g;\nendvar\nfunc mix(int a, int b, int c, int d)\nreturn (a * b + c - d) & 1023\nendfunc\n"
     "proc bump(int v)\ng = g + v\nendproc\nfor i = 0 to 6\nfor j = 0 to 5\nk = i + mix(i, j, 7, k)\n"
     "if mix(j, i, k, 3) > 500 then\nbump(1)\nelse\nbump(k % 5)\nendif\nnext j\nnext i\nend_script\n",
     3},
    // rounding: floats are single precision, a double mixed with a float stays double,
    // a number into an int global truncates
    {"number_rounding",
     "var\nfloat f;\nfloat g;\ndouble d;\ndouble e;\nendvar\nf = 0.0\nd = 0.0\nfor i = 1 to 30\nf = f + 0.1\n"
     "d = d + 0.1\ne = d * f\ng = f / 3.0\nn = f * 10.0\nm = i / 4\nq = i * 0.3\nnext i\nf = 16777216.0\nf = f + 1.0\n"
     "d = 1.0 / 3.0\ne = d * 3.0 - 1.0\ng = -7.5\nk = g\nend_script\n",
     8},
    // Math functions of numbers: in loops of their own forms ("g = f(a)",
    // "g = a op f(b)") on ints, floats and doubles, a NaN from a negative
    // square root, a bound result; then alone and in other forms, with frame
    // slots, comparisons, a double argument, a remainder by zero, and a
    // logarithm of 0, which ends the script with its error
    {"math_loops",
     "var\nfloat s;\nfloat t;\ndouble d;\ndouble e;\nfloat q;\nfloat b_m;\nfloat u;\ndouble v;\nendvar\ns = 0.0\nd = 0.5\n"
     "for i = -3 to 40\nk = i + 3\ns = s + Math.sqrt(k)\nt = Math.sqrt(i)\nd = d - Math.cos(d)\ne = Math.pow(d, i)\n"
     "q = q - Math.abs(i)\nb_m = Math.fmod(i, 4)\nu = Math.atan2(s, b_m)\nq = q / Math.abs(u, b_m)\nv = Math.abs(q, d)\n"
     "next i\nend_script\n",
     13},
    {"math_values",
     "var\nfloat f;\ndouble d;\nfloat g;\nendvar\nfunc h(float x)\nr = x * Math.sqrt(x)\nreturn Math.log(x)\nendfunc\n"
     "f = 2.0\nd = 3.0\nfor i = 0 to 12\ng = Math.abs(f, i)\nc = f > Math.sqrt(i)\nx = Math.sqrt(d) * 2.0\n"
     "y = Math.fmod(f, i)\nz = h(i + 1)\nw = Math.sin(f) + Math.cos(f)\nn = Math.sqrt(i)\nf = f * 1.5 - i\nnext i\n"
     "l = Math.log10(0)\nend_script\n",
     13},
    // loops of one number step and "next i", which run in turns with both
    // values in registers: multiply-adds of floats and doubles, a bound one,
    // Math functions of i into floats and doubles, a bound NaN that stays,
    // and a logarithm of 0 at the end; a division by zero
    {"number_turns",
     "var\nfloat f;\ndouble d;\nfloat b_s;\ndouble e;\nfloat b_f;\nfloat t;\nfloat b_g;\nendvar\nf = 0.5\nd = 2.0\n"
     "for i = 1 to 50\nf = f * 0.75 + 1.5\nnext i\nfor i = 1 to 50\nd = d * 1.25 + 0.5\nnext i\n"
     "for i = 1 to 40 step 3\nb_g = b_g * 0.5 + 1.0\nnext i\nfor i = 50 to -30 step -2\nb_s = b_s + Math.sqrt(i)\nnext i\n"
     "for i = 1 to 30\ne = e - Math.log(i)\nnext i\nfor i = 9 to -3 step -1\nb_f = Math.log10(i)\nnext i\nend_script\n",
     8},
    {"turns_division_by_zero",
     "var\nfloat t;\nendvar\nt = 1.0\nfor i = 5 to -5 step -1\nt = t / Math.sqrt(i)\nnext i\nend_script\n", -1},
    // int steps beside "next i", which run in turns with both values in
    // registers: a remainder by a negative global of negative values, sums
    // and products that wrap, a bound target, a case that writes i and one
    // that writes the select's divisor; a remainder by 0 and a division by
    // zero end the script
    {"int_turns",
     "var\nint b_t;\nendvar\nk = -7\nfor i = -30 to 30 step 4\ns = s + i % k\nnext i\nfor i = 1 to 40\n"
     "p = p * 31 + i\nnext i\nfor i = 1 to 40\nq = q + i * 123456789\nnext i\nfor i = 1 to 30\nb_t = b_t + i % 3\n"
     "next i\nfor i = 30 to 1 step -2\nv = i - v\nnext i\nfor i = 1 to 30\ni = i + 2\nnext i\nz = 0\nfor i = 1 to 9\nw = w + i % z\nnext i\nend_script\n",
     11},
    {"int_turns_division_by_zero", "for i = 10 to -3 step -1\nu = u + 1000 / i\nnext i\nend_script\n", 1},
    {"select_turns",
     "var\nint b_s;\nendvar\nfor i = -12 to 30\nselect i % 5\ncase 0\ns = s + i\ncase 1\nb_s = b_s + 2\n"
     "case -3 to -1\ns = s * 3\ndefault\ns = s - 1\nendselect\nnext i\nfor i = 0 to 20\nselect s % 4\ncase 0\n"
     "s = s + 3\ncase 1\ni = i + 1\ndefault\ns = s + 1\nendselect\nnext i\nm = 3\nfor i = 0 to 20\nselect i % m\n"
     "case 0\nm = m + 1\ndefault\nt = t + m\nendselect\nnext i\nend_script\n",
     8},
    // element steps of two indices in turns with "next i": into a bound
    // target, times i, and at an index that is the target, which leaves the array
    {"elements_turns",
     "var\nint a[3][4];\nint b_e;\nendvar\nfor i = 0 to 2\nfor j = 0 to 3\na[i][j] = i * 4 + j - 5\nnext j\nnext i\n"
     "for j = 0 to 3\nb_e = b_e + a[2][j]\nnext j\nfor j = 0 to 3\ng = j * a[1][j]\nnext j\nfor j = 0 to 3\n"
     "h = h + a[2][h]\nnext j\nend_script\n",
     13},
    // every operator on ints: shifts by 0, by the width and by negative
    // counts; && and || run both sides, the right one with a side effect
    {"int_operators",
     "var\nint a;\nint r;\nint k;\nendvar\nfunc side(int v)\nk = k + 1\nreturn v\nendfunc\na = 0x7FFF0F0F\n"
     "for b = -3 to 35 step 2\nr = r + (a << b) + (a >> b) + (a & b) + (a | b) + (a ^ b)\n"
     "m = 0 - 1\nr = r + (a << 0) + (a >> 32) + (b << 32) + (a << m) + (a >> m)\nr = r - a >> 31\n"
     "r = r + a / (b + 40) + a % (b + 40) + a * b - b\n"
     "c = (a > b) + (a < b) * 2 + (a >= b) * 4 + (a <= b) * 8 + (a == b) * 16 + (a <> b) * 32\n"
     "d = (b > 0 && side(b) > 3) + (b < 0 || side(0 - b) > 3) * 2\ne = -b\ne = e + !b\ne = e + ~b\nnext b\nend_script\n",
     14},
    // floats, doubles and their mixes with ints; a shift of a float ends the script
    {"real_operators",
     "var\nfloat f;\nfloat g;\ndouble d;\ndouble e;\nfloat q;\nendvar\nf = 1.5\nd = 2.25\nfor i = -4 to 12\n"
     "g = f * i - 0.75 / (i + 5)\ne = d / (i + 0.5) + g * d - e\nq = -f\nq = q - e * 2.0\ne = -e\n"
     "c = (f > g) + (f < d) * 2 + (g >= e) * 4 + (d <= e) * 8 + (f == g) * 16 + (d <> e) * 32 + (i == f) * 64\n"
     "n = e > 3.0 || g < 1.0\nf = f + 0.5\nd = d * 1.5 - i\nnext i\nx = f << 2\nend_script\n",
     15},
    // - ! and ~ on every numeric type inside expressions, on globals, locals,
    // parameters, registers and a call's result of changing type, their results
    // written to variables of other types: the negated smallest int, a negated
    // zero, ! and ~ of the narrower ints, ! as a branch's condition; ! of a
    // float ends the script
    {"unary_operators",
     "var\nint a;\nfloat f;\ndouble d;\nbyte b;\nword w;\ndword u;\ntColor c;\nchar ch;\nbool t;\n"
     "int r;\ndouble e;\nendvar\n"
     "func turn(int k)\nif k % 3 == 0 then\nreturn k\nendif\nif k % 3 == 1 then\nreturn k * 0.5\nendif\n"
     "return k * 0.25 + d\nendfunc\nfunc un(int k, float x, double y)\nvar\nint j;\ndouble v;\nendvar\n"
     "j = -k\nv = -y\nv = v + 0.5\nv = -k\nv = v - y\nreturn (-j) + (-x) * (-v) + (!k) + (~k) - !j\nendfunc\n"
     "a = -2147483647 - 1\nf = 1.25\nd = -0.5\ne = 0.0\ne = -e\nfor i = -3 to 9\nb = b + 77\nw = w * 5 + i\n"
     "u = u + 0x40000001\nc = c + 9\nch = 64 + i\nt = i & 1\n"
     "r = (-a) + (-b) * 2 - (-w) + (-u) + (-c) + (-i) - (-(a + i))\nr = r + -a\n"
     "r = r + (!a) + (!b) * 2 + (!w) * 4 + (!c) * 8 + (!ch) * 16 + (!t) * 32 + (!(i - 2)) * 64 + (!u) * 128\n"
     "r = r + (~b) + (~w) + (~ch) + (~c) + (~u) + (~t) + (~a) + ~(i * 3)\n"
     "e = (-f) * 2.0 + (-(f + i)) - e\ne = (-d) * (-d) + (-(d * i)) - (-f) + e\nf = -f\nd = -d\nd = d + i\nb = -b\nc = ~c\nu = -i\n"
     "if !(i % 3) then\nr = r + 1\nendif\nif !t then\nr = r + 10\nendif\nif !(i > 4 && t) then\nr = r * 2\nendif\n"
     "e = e - turn(i) + (-turn(i)) * f\nr = r + !(turn(i) > 2)\ne = e + un(i, f, d) + un(a, r, e)\nnext i\nr = !f\nend_script\n",
     15},
    // - on a character ends the script
    {"unary_negated_character",
     "var\nchar ch;\nint k;\nendvar\nch = 65\nfor i = 1 to 3\nk = k + (-i) + ~ch\nnext i\nk = -ch\nend_script\n", -1},
    // the narrower int types, bool and colour under every kind of operator
    {"small_types",
     "var\nbyte b;\nword w;\ndword u;\nbool t;\ntColor c;\nchar ch;\nendvar\nfor i = 1 to 40\n"
     "b = b + 37\nw = w * 3 + i\nh = h - 1000\nu = u + 0x10000001\nt = i & 1\nch = 65 + i % 26\n"
     "r = b + w + h + (b << 3) + (w >> 2) + (b & w) + (h ^ u) + (t && b) + (t || w)\nc = c + 5\ns = c + b * 2\n"
     "q = b / 3 + w % 7 - h * 2 + (b > w) + (h < 0) + (ch == 70)\nq = q + !t\nq = q - ~b\nnext i\nend_script\n",
     14},
    // operands of two numeric types under every operator: ints beside floats
    // and doubles, floats beside doubles, the narrower ints, a colour and a
    // character where the operator takes them as ints, on globals, locals,
    // parameters and constants of either side, a call's result that is an
    // int, a float or a double by turns; an int beyond a float's precision,
    // reals too large for an int under a remainder; a double divided by an
    // int 0 ends the script
    {"mixed_operands",
     "var\nfloat f;\ndouble d;\nint n;\nbyte b;\nword w;\ndword u;\ntColor c;\nchar ch;\nbool t;\nfloat big;\n"
     "double huge;\nint iv;\ndouble dd;\nendvar\nfunc mix(int k, float x, double y)\nvar\nfloat z;\nint j;\nendvar\n"
     "z = x * k + k / x - y\nj = y * 3.0 + x\n"
     "return z + j + y * k - (x < y) + (k >= x) * 2 + (y <> k) * 4 + (k == y) * 8\nendfunc\n"
     "func turn(int k)\nvar\ndouble e;\nendvar\ne = k * 0.25\nif k % 3 == 0 then\nreturn k\nendif\n"
     "if k % 3 == 1 then\nreturn k * 0.5\nendif\nreturn e\nendfunc\n"
     "f = 0.5\nd = 0.25\nbig = 3.0e9\nhuge = -1.0e12\nfor i = -6 to 20\nn = i * 3\nb = n + 200\n"
     "w = w * 7 + b\nu = u + w * 65537\nch = 60 + i\nc = c + 3\nt = i & 1\n"
     "f = f * 0.5 + i * 0.25 - n / (f + 8.0)\nd = d * f + i - d / (n + 0.5) + 2 * d\n"
     "q = b * f + w - d * b + u / 3.0\n"
     "r = (b + w) * u - (b << 3) + (w >> i) + (b & w) + (u ^ b) + (t && w) + (c || b) + (ch << 1) + c / 2\n"
     "r = r + ch % 5 + c % 7 + w / b + b % (w + 1) - u * t\n"
     "s = (i < f) + (f > d) * 2 + (b >= d) * 4 + (w <= f) * 8 + (ch == i) * 16 + (c <> b) * 32 + (u > i) * 64\n"
     "m = f % 3 + d % 4 + big % 7 + huge % 9 + 100 % (i * 0.75 + 30.5) + n % 2.5\n"
     "h = h + mix(i, f, d) + mix(n, i, w)\ng = turn(i) * f + turn(i + 1) - d * turn(i) + (turn(i) > f)\n"
     "k = 16777217\nx = k * 1.0 + f\ny = k + d\nz = k * f - k\niv = d * 1000.0 + f\ndd = f * f\n"
     "iv = iv + huge * 0.001 - f * i\nnext i\nn = 0\nz = d / n\nend_script\n",
     21},
    // a real operation's other operand an int or a float from every place (a
    // global, a local, a parameter, an element, the loop's variable, a call's
    // result of another type by turns), on either side of doubles and floats,
    // compared in an if and a while; a double divided by a float 0 ends the script
    {"reals_beside_others",
     "var\ndouble d;\nfloat f;\nint n;\nfloat fa[4];\nint ia[4];\ndouble da[4];\nendvar\nfunc turn(int k)\n"
     "if k % 3 == 0 then\nreturn k\nendif\nif k % 3 == 1 then\nreturn k * 0.5\nendif\nreturn d * 0.0 + k\n"
     "endfunc\nfunc w(double x, float y, int k)\nlocal double t;\nlocal float u;\nt = x * k + y - k / (x + 0.25)\n"
     "u = y * k - k\nt = t + u * x - y / (x + k + 0.125)\nreturn t + (x > y) + (k < x) * 2 + (y >= x) * 4\n"
     "endfunc\nd = 0.5\nf = 1.5\nfor i = -5 to 20\nn = i * 3 - 7\nfa[i & 3] = f * i\nia[i & 3] = n\n"
     "da[i & 3] = d + i\nd = d * 0.75 + f * 0.375 + n\nd = f * d - i + ia[i & 3] * d / (fa[i & 3] + 100.5)\n"
     "f = f * 0.5 + i\nf = n * f * 0.01 - fa[i & 3] * 0.125\ne = d + turn(i) * d - turn(i + 1) / (d + 1000.0)\n"
     "g = f * turn(i) + turn(i) * f + (turn(i) > d) + (d <= turn(i + 2))\n"
     "h = da[i & 3] * i + n * da[(i + 1) & 3] + f / (da[i & 3] + 1000.0)\nm = w(d, f, n) + w(i * 0.5, i, i)\n"
     "if d > f then\nd = d - f * 0.5\nendif\nwhile d > 100000.0\nd = d / n\nendwhile\nnext i\nf = 0.0\nd = d / f\n"
     "end_script\n",
     36},
    // doubles that overflow to infinity and NaNs, compared in expressions, an
    // if and a while, stored into a float (rounded, overflowing); an int 0
    // divisor ends the script
    {"double_extremes",
     "var\ndouble d;\ndouble e;\nfloat f;\ndouble n;\nendvar\nd = 1.0e300\ne = Math.sqrt(-1.0)\n"
     "for i = 1 to 12\nd = d * 10.0 + i\nf = d * 1.0e-300 + 0.1\nwhile f < d && i < 3\nf = f * 1.0e10\n"
     "endwhile\nn = d - d\n"
     "c = (d > 1.0e308) + (n == n) * 2 + (e < d) * 4 + (e >= e) * 8 + (0.0 - d < d) * 16 + (f == d) * 32\n"
     "if d > e || n <> n then\nc = c + 100\nendif\nf = e + i\nnext i\nd = 1.0 / d\nd = d / (i - i)\n"
     "end_script\n",
     14},
    // calls with every parameter type, at depth: ints, floats, doubles,
    // strings and a pointer to a structure; a procedure of a double
    {"typed_calls",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\ntPt pt;\ndouble dsum;\nfloat fsum;\n"
     "string s;\nendvar\nfunc fi(int n, float f, double d, string t)\nif n <= 0 then\nreturn d + f + strlen(t)\n"
     "endif\nreturn fi(n - 1, f * 0.5, d + n, t + \"x\") + 1.0\nendfunc\nfunc fp(tPt* p, int k)\n"
     "p.x = p.x + k\nreturn p.x * 2\nendfunc\nfunc fs(string t, int n)\nif n == 0 then\nreturn t\nendif\n"
     "return fs(t + itoa(n), n - 1)\nendfunc\nproc pd(double d)\ndsum = dsum + d\nendproc\nfor i = 1 to 8\n"
     "dsum = dsum + fi(i, 1.5, 0.25, \"ab\")\nn = fp(addr(pt), i)\ns = fs(\"\", i % 4)\npd(i * 0.5)\n"
     "fsum = fsum + fi(2, i, i, s)\nnext i\nend_script\n",
     27},
    // frames of mixed parameters up to the stack's top: a return that runs the
    // caller's drop and goes on into its next call, with frame bases far up the
    // stack, then a recursion that fills the stack
    {"deep_frames",
     "var\ndouble x;\nendvar\nfunc tw(int n, float f, double d)\nif n <= 0 then\nreturn d + f\nendif\n"
     "return tw(n - 1, f + 0.5, d * 0.5) + tw(n - 30, f, d) + n\nendfunc\nx = 0.0\nfor i = 25 to 28\n"
     "x = x + tw(i, 0.5, 1.0)\nnext i\ny = tw(40, 0.0, 0.5)\nend_script\n",
     6},
    // functions with locals: the groups before the declaration and those
    // after it (a loop over the locals, a recursion), a procedure's local
    {"locals_calls",
     "var\ndouble x;\nfloat fs;\nendvar\nfunc lf(int n, float f)\nlocal int k;\nlocal double d;\nk = n * 2\n"
     "d = f * 0.5\nwhile k > n\nd = d + k\nk = k - 1\nendwhile\nif n > 0 then\nd = d + lf(n - 1, f + 1.0)\n"
     "endif\nreturn d\nendfunc\nproc lp(double v)\nlocal float t;\nt = v * 0.5\nfs = fs + t\nendproc\n"
     "for i = 1 to 6\nx = x + lf(i % 4, i * 0.5)\nlp(x)\nnext i\nend_script\n",
     7},
    // returns that take the caller's drop along: a double parameter returned
    // as it is and computed, through mutual recursion, a double after an int,
    // a call's result as another's argument, a procedure's return
    {"call_returns",
     "var\ndouble dd;\nendvar\nfunc ev(double x, int n)\nif n <= 0 then\nreturn x\nendif\n"
     "return od(x * 0.5, n - 1) + 1.0\nendfunc\nfunc od(double x, int n)\nif n <= 0 then\nreturn x + 0.25\nendif\n"
     "return ev(x + n, n - 1) * 2.0\nendfunc\nfunc mid(int k, double x)\nreturn x + k\nendfunc\n"
     "proc bump(double x, int k)\ndd = dd + x * k\nendproc\nfor i = 1 to 10\n"
     "dd = dd + ev(i * 1.5, i % 5) + mid(i, ev(0.5, 2))\nbump(mid(2, i * 0.25), i)\nnext i\nend_script\n",
     7},
    // string + chains onto their target (a global and a local), the target
    // on the right too, a function's result among the parts
    {"string_chains",
     "var\nstring s;\nstring p;\nstring u;\nendvar\nfunc w(int n)\nreturn itoa(n * 3)\nendfunc\nproc lp(int n)\n"
     "local string t;\nt = \"<\"\nt = t + itoa(n) + \">\" + hex(n, 2)\nu = u + t\nendproc\np = \"pq\"\n"
     "for i = 1 to 12\ns = s + itoa(i) + \",\" + hex(i, 2) + p\nif strlen(s) > 200 then\ns = \"\"\nendif\n"
     "s = p + s\nu = u + w(i) + \".\" + u\nif strlen(u) > 300 then\nu = hex(i, 4)\nendif\ns = s + s\n"
     "p = p + \"\"\nlp(i)\nnext i\nend_script\n",
     15},
    // typed element writes: floats into a float array (an int there converts),
    // doubles, three indices; a middle index beyond its size at the end
    {"element_writes",
     "var\nfloat af[4];\ndouble ad[3];\nint m3[2][3][4];\nendvar\nfor i = 0 to 23\n"
     "af[i % 4] = af[(i + 1) % 4] + 0.25\nif i % 5 == 0 then\naf[i % 4] = i\nendif\n"
     "ad[i % 3] = ad[i % 3] * 0.5 + af[i % 4]\nm3[i % 2][i % 3][i % 4] = m3[i % 2][i % 3][i % 4] + i\n"
     "s = s + m3[1][i % 3][3 - i % 4] + af[3 - i % 4] + ad[i % 3]\nnext i\nm3[1][3][0] = 5\nend_script\n",
     8},
    // typed writes of one and two indices whose value, then whose first index,
    // turns a float after some rounds (each write goes on generically), then
    // one whose first index runs beyond the array mid-loop
    {"element_writes_turn_generic",
     "var\nint a[6];\nbyte b[6];\nword w[4][3];\nendvar\nv = 3\nk = 0\nfor r = 0 to 3\nfor i = 0 to 5\n"
     "a[i] = v + i\nb[k] = v * i\nw[k % 4][i % 3] = a[i] + r\nk = k + 1\nif k > 5 then\nk = k - 6\nendif\n"
     "next i\nif r == 1 then\nv = 2.5\nendif\nif r == 2 then\nk = 0.5\nendif\nnext r\n"
     "s = a[0] + a[5] + b[1] + b[4] + w[3][2] + w[0][0]\nx = 2\nfor r = 0 to 5\na[x] = r + s\nb[x] = r\n"
     "x = x + 1\nnext r\nend_script\n",
     5},
    // elements of words (negative ints written), doubles (from registers and
    // variables, an int written between), strings, of one and two indices,
    // in a loop; an index beyond the ints at the end
    {"element_kinds_loop",
     "var\nword aw[6];\nint ah[6];\ndouble ad[4][3];\nstring as[4];\nstring t;\nword w2[3][4];\ndouble e;\n"
     "endvar\nfor i = 0 to 29\naw[i % 6] = aw[(i + 1) % 6] + i * 7000\nah[i % 6] = ah[(i + 2) % 6] - i * 3000\n"
     "ad[i % 4][i % 3] = ad[(i + 1) % 4][i % 3] * 0.5 + i\ne = e + 0.25\nad[3 - i % 4][0] = e\n"
     "w2[i % 3][i % 4] = w2[i % 3][i % 4] + ah[i % 6]\nas[i % 4] = as[i % 4] + itoa(i % 10)\nt = as[(i + 1) % 4]\n"
     "s = s + aw[i % 6] + ah[i % 6] + ad[i % 4][2 - i % 3] + strlen(as[i % 4]) + strlen(t) + w2[2 - i % 3][i % 4]\n"
     "if i == 20 then\nad[1][1] = 7\naw[2] = 1.5\nendif\nnext i\nk = 6\nx = ah[k]\nend_script\n",
     12},
    // returns whose frame still owns strings and doubles (locals, pushed
    // arguments) at once, in recursion, the result added and assigned
    {"returns_owning",
     "var\nstring g;\ndouble dd;\nendvar\nfunc mix(string s, double d, int n)\nlocal string t;\nlocal double e;\n"
     "t = s + \"y\"\ne = d * 2.0\nif n <= 0 then\nreturn strlen(t) + e\nendif\n"
     "return mix(t + itoa(n), e + 0.5, n - 1) + 1\nendfunc\nfor i = 1 to 6\ndd = dd + mix(g + \"a\", i * 0.25, i % 4)\n"
     "n = mix(\"z\", dd, 1)\ng = g + itoa(i)\nnext i\nend_script\n",
     13},
    // strlen and substr of globals, parameters, locals, array elements,
    // constants and results, in loops and conditions
    {"string_functions",
     "var\nstring s;\nstring as[3];\nendvar\nfunc f(string p, int k)\nlocal string q;\nq = substr(p, k, 3)\n"
     "return strlen(p) * 10 + strlen(q) + strlen(substr(p, 1))\nendfunc\nfor i = 0 to 20\ns = s + itoa(i)\n"
     "as[i % 3] = substr(s, i % 4, i % 5)\nn = n + strlen(s) + strlen(as[i % 3]) + strlen(\"abc\") + f(s, i % 6)\n"
     "if strlen(as[(i + 1) % 3]) > 3 then\nm = m + strlen(as[(i + 1) % 3]) + strlen(substr(as[i % 3], 1, 2))\n"
     "endif\nnext i\nend_script\n",
     11},
    // elements of every kind of array: ints, bytes, words, int16s, floats,
    // doubles, strings, fields of structures, of one to three indices; an
    // index beyond a byte array ends the script
    {"array_kinds",
     "typedef\ntRec = struct\nint n;\nfloat f;\ndouble d;\nbyte b;\nbyte c;\nword w;\nendstruct;\nendtypedef\nvar\nint ai[10];\n"
     "byte ab[10];\nword aw[10];\nfloat af[10];\ndouble ad[10];\nstring as[5];\ndword ah[4];\nint m2[3][4];\n"
     "int m3[2][3][2];\ntRec rec[4];\nbyte b2[3][3];\nendvar\nfor i = 0 to 9\nai[i] = i * i - 5\nab[i] = i * 40\n"
     "aw[i] = i * 9000\naf[i] = i * 0.5\nad[i] = ai[i] * 0.25\nas[i % 5] = as[i % 5] + itoa(i)\n"
     "ah[i % 4] = ah[i % 4] - 20000\nm2[i % 3][i % 4] = m2[i % 3][i % 4] + i\n"
     "m3[i % 2][i % 3][i % 2] = m3[i % 2][i % 3][i % 2] + 5\nrec[i % 4].n = rec[i % 4].n + i\n"
     "rec[i % 4].f = rec[i % 4].f + 0.25\nrec[i % 4].b = rec[i % 4].b + 100\nrec[i % 4].d = rec[i % 4].d + ad[i]\n"
     "rec[i % 4].w = rec[i % 4].w + 30000\n"
     "b2[i % 3][2 - i % 3] = b2[i % 3][2 - i % 3] + 200\nnext i\ns = 0\nfor i = 0 to 9\n"
     "s = s + ai[i] + ab[i] + aw[i] + af[i] + ad[i] + ah[i % 4] + m2[i % 3][1] + m3[1][i % 3][0]\n"
     "s = s + rec[i % 4].n + rec[i % 4].f + rec[i % 4].b + rec[i % 4].d + rec[i % 4].w + b2[i % 3][i % 3]\n"
     "s = s + strlen(as[i % 5])\n"
     "next i\nx = ab[10]\nend_script\n",
     39},
    // structures whose fields a byte before them leaves unaligned, small structures of bytes in two
    // indices, word and byte arrays of two and three indices, a function's own word and byte arrays;
    // ends on a first index beyond its size
    {"element_layouts",
     "typedef\ntM = struct\nbyte b;\nint x;\nword w;\ndouble d;\nfloat f;\nendstruct;\ntT = struct\nbyte p;\n"
     "byte q;\nbyte r;\nendstruct;\nendtypedef\nvar\ntM m[5];\ntT t[4][3];\nword wa[3][4];\nbyte ba[2][3][4];\n"
     "endvar\nfunc g(int n)\nlocal word lw[6];\nlocal byte lb[2][5];\nfor k = 0 to 5\n"
     "lw[k] = lw[(k + 5) % 6] + n * 1000 + k\nlb[k % 2][k % 5] = lb[k % 2][k % 5] + lw[k]\nnext k\n"
     "return lw[5] + lb[1][0] + lb[0][4]\nendfunc\ns = 0\nfor i = 0 to 11\nm[i % 5].b = m[i % 5].b + 77\n"
     "m[i % 5].x = m[i % 5].x + i * m[i % 5].b\nm[i % 5].w = m[i % 5].w + 20000\n"
     "m[i % 5].d = m[i % 5].d + m[i % 5].x * 0.5\nm[i % 5].f = m[i % 5].f + 0.25\n"
     "t[i % 4][i % 3].q = t[i % 4][i % 3].q + i * 31\nt[i % 4][2 - i % 3].r = t[i % 4][i % 3].q + 1\n"
     "wa[i % 3][i % 4] = wa[i % 3][i % 4] + 30000\nba[i % 2][i % 3][i % 4] = ba[i % 2][i % 3][i % 4] + 99\n"
     "s = s + m[i % 5].x + m[i % 5].w + m[i % 5].d + m[i % 5].f + t[i % 4][i % 3].q + wa[i % 3][i % 4]\n"
     "s = s + ba[1][i % 3][i % 4] + g(i)\nnext i\nx = t[4][0].q\nend_script\n",
     33},
    // the same element operations on an array whose block is given back and
    // made anew by an assignment, at the same place with other sizes: larger
    // (an index beyond the old size), then smaller (one beyond the new ends
    // the script); bytes and words the same way
    // elements written with values of other int types: bytes, words, dwords
    // and bools into byte, word and int arrays (a byte into a word element
    // and a word into an int one run alone), ints into floats of two indices,
    // in a loop; ends on an index beyond the bytes
    {"element_int_kinds",
     "var\nbyte b[6];\nbyte c[6];\nword w[6];\nword h[6];\ndword d[6];\nint n[6];\nbool q;\nfloat g[2][3];\nendvar\n"
     "for i = 0 to 17\nk = i % 6\nc[k] = c[k] + 77\nb[k] = c[(k + 1) % 6]\nw[k] = w[(k + 5) % 6] + 9000\n"
     "h[k] = w[k]\nb[(k + 2) % 6] = h[k]\nd[k] = d[k] - 70000\nh[(k + 3) % 6] = d[k]\nb[(k + 4) % 6] = d[k]\n"
     "q = k > 2\nn[k] = q\nc[(k + 5) % 6] = q\nw[(k + 1) % 6] = b[k]\nn[(k + 2) % 6] = w[k]\n"
     "g[k % 2][k % 3] = k * 7 - 20\ns = s + b[k] + c[k] + w[k] + h[k] + d[k] + n[k] + g[1 - k % 2][k % 3]\nnext i\n"
     "x = b[6]\nend_script\n",
     16},
    // element operations of functions' own arrays, called in turn, so that the
    // blocks of one call's arrays are made again for the other's, of other
    // sizes and kinds; ends on a negative index of a local array
    {"array_blocks_remade",
     "func f(int n)\nlocal int t[6];\nlocal byte bt[5];\nfor k = 0 to 5\nt[k] = t[(k + 5) % 6] + n + k\n"
     "bt[k % 5] = bt[k % 5] + t[k]\nnext k\nreturn t[5] + bt[n % 5]\nendfunc\nfunc g(int n)\nlocal int u[2];\n"
     "local word w[3][2];\nu[n % 2] = u[1 - n % 2] + n\nw[n % 3][n % 2] = u[0] + 40000\n"
     "return u[0] + u[1] + w[n % 3][1] + f(n + 1)\nendfunc\ns = 0\nfor i = 0 to 7\ns = s + f(i) + g(i)\nnext i\n"
     "z = g(-1)\nend_script\n",
     10},
    // elements of a function's own array (a frame slot) read and written, compared in branches, across calls at
    // two depths; a negative index of a global's ints, read typed before, at
    // the end
    {"local_arrays",
     "var\nint ga[4];\nendvar\n"
     "func f(int n, int depth)\nvar\nint t[8];\nint s;\nint k;\nendvar\n"
     "s = 0\nfor k = 0 to 7\nt[k] = k * n - 3\nt[(k + 1) % 8] = t[(k + 1) % 8] + t[k] * 2\n"
     "if t[k] > t[(k + 3) % 8] then\ns = s + 1\nendif\nnext k\nif depth > 0 then\ns = s + f(n + 1, depth - 1)\n"
     "endif\nfor k = 0 to 7\ns = s + t[k] + t[7 - k]\nnext k\nreturn s\nendfunc\n"
     "r = 0\nfor i = 0 to 6\nga[i % 4] = i * 3\nr = r + f(i, i % 2)\nnext i\nfor i = 0 to 6\nr = r + ga[3 - i]\nnext i\n"
     "end_script\n",
     11},
    // one-index writes whose value changes type between runs of the same write
    // (a function's result: an int, then a float, then an int again), at j,
    // j + c and j - c, into int, byte, word and float elements
    {"element_writes_value_types",
     "var\nint a[6];\nbyte b[6];\nword w[6];\nfloat f[6];\nendvar\nfunc v(int n)\nif n == 2 || n == 3 then\n"
     "return n * 0.75\nendif\nreturn n * 3\nendfunc\nfor k = 1 to 4\na[k] = v(k)\na[k + 1] = v(k)\n"
     "b[k - 1] = v(k)\nw[k + 1] = v(k)\nf[k - 1] = v(k)\ns = s + a[k] + a[k + 1] + b[k - 1] + w[k + 1] + f[k - 1]\n"
     "next k\nend_script\n",
     -1},
    // a function's own arrays from local lines: floats, strings, structures
    // with a double and a string field, each recursive call its own; ends on
    // an int stored into a double element, which is refused
    {"local_array_kinds",
     "typedef\ntQ = struct\nint x;\ndouble d;\nstring s;\nendstruct;\nendtypedef\nfunc f(int n)\n"
     "local float g[3][2];\nlocal string s[3];\nlocal tQ q[2][2];\nlocal double e[4];\n"
     "for k = 0 to 2\ng[k][k % 2] = n * 0.5 + k\ns[k] = s[(k + 2) % 3] + chr(65 + n + k)\nq[k % 2][1].x = q[k % 2][1].x + n\n"
     "q[1][k % 2].d = q[1][k % 2].d + e[k] + 0.25\nq[0][k % 2].s = s[k] + q[0][k % 2].s\ne[k + 1] = e[k] * 1.5 + 1.0\nnext k\n"
     "if n > 0 then\nt = t + f(n - 1)\nendif\n"
     "return g[2][0] + strlen(s[2]) + q[1][1].x + q[1][0].d + strlen(q[0][0].s) + e[3]\nendfunc\n"
     "t = 0\nfor i = 0 to 3\nt = t + f(i)\nnext i\nfunc h(int n)\nlocal double d[2];\nd[1] = n\nreturn 0\n"
     "endfunc\nt = t + h(2)\nend_script\n",
     12},
    // fields of a structure through a pointer parameter, of a local structure
    // and of a bound global one: fields of every value's shape read and
    // written (a string field's write runs alone); a pointer to another
    // structure each call
    {"pointer_fields",
     "typedef\ntRec = struct\nint n;\nfloat f;\ndouble d;\nbyte b;\nword w;\nstring t;\nendstruct;\ntOne = struct\n"
     "int v;\nendstruct;\nendtypedef\nvar\ntRec r;\ntRec u;\ntRec b_r;\ntOne o;\nendvar\n"
     "func rd(tRec* p, int k)\np.n = p.n + k\np.b = p.b + 70\np.w = p.w * 3 + k\np.f = p.f + 0.5\n"
     "p.d = p.d + p.f * 2.0\np.t = p.t + itoa(k % 3)\nreturn p.n + p.b + p.w + p.f + p.d + strlen(p.t)\nendfunc\n"
     "func pick(tRec* p)\nreturn p.n + p.f + p.b\nendfunc\nfunc one(tOne* p, string s)\np.v = p.v * 2 + strlen(s)\nreturn p.v\nendfunc\n"
     "proc lc(int k)\nlocal tRec q;\nq.n = k * 5\nq.d = q.n * 0.5\nq.b = q.n + 250\nc = c + q.n + q.d + q.b\nendproc\n"
     "for i = 1 to 12\nx = x + rd(addr(r), i)\ny = y + pick(addr(u)) + pick(addr(r))\n"
     "b_r.n = b_r.n + i % 2\nb_r.w = 7\nlc(i)\no.v = o.v & 1023\n"
     "z = z + one(addr(o), \"ab\")\nnext i\nend_script\n",
     18},
    // string parameters of every length around a stack block's (55 to 60
    // characters, empty, a literal, another encoding), changed inside the
    // callee and passed on in recursion, beside a pointer to a structure; a
    // string function's result as an argument
    {"string_parameters",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\ntPt pt;\nstring g;\nstring h;\nstring k;\n"
     "string u;\nendvar\nfunc cat(string a, string b, int n)\nif n <= 0 then\nreturn strlen(a) * 100 + strlen(b)\n"
     "endif\na = a + \"x\"\nreturn cat(b, a, n - 1) + strlen(a)\nendfunc\nfunc tag(tPt* p, string t, int n)\n"
     "p.x = p.x + strlen(t) + n\nreturn t + itoa(p.x)\nendfunc\n"
     "h = \"0123456789012345678901234567890123456789012345678901234\"\nu = chr(300)\nfor i = 1 to 6\nh = h + \"a\"\n"
     "g = tag(addr(pt), h, i)\ns = s + cat(h, \"\", i % 3) + cat(\"\", g, 2) + strlen(g)\nk = tag(addr(pt), \"\", i)\n"
     "u = tag(addr(pt), u, cat(itoa(i), u, 1))\nnext i\nend_script\n",
     17},
    // the benchmark's other shapes, small: a CRC over bytes, a sort's swap,
    // a while with &&, a select on a computed value, recursion on doubles,
    // a procedure on globals, a 2-D array walked column-first
    {"program_shapes",
     "var\nbyte data[40];\nint a[30];\ndouble ds;\nint g1;\nint g2;\nint m[5][6];\nendvar\n"
     "func fd(double x)\nif x < 2.0 then\nreturn x\nendif\nreturn fd(x - 1.0) + fd(x - 2.0) * 0.5\nendfunc\n"
     "proc tick(int k)\ng1 = (g1 + k) & 0xFFFFF\ng2 = g2 ^ (g1 & 255)\nendproc\n"
     "for k = 0 to 39\ndata[k] = (k * 7 + 3) & 255\nnext k\ncrc = 0xFFFF\nfor k = 0 to 39\ncrc = crc ^ (data[k] << 8)\n"
     "for b = 0 to 7\nif (crc & 0x8000) <> 0 then\ncrc = ((crc << 1) ^ 0x1021) & 0xFFFF\nelse\n"
     "crc = (crc << 1) & 0xFFFF\nendif\nnext b\nnext k\nseed = 7\nfor i = 0 to 29\nseed = (seed * 75 + 74) % 65537\n"
     "a[i] = seed\nnext i\nfor i = 0 to 28\nfor j = 0 to 28 - i\nif a[j] > a[j + 1] then\nt = a[j]\na[j] = a[j + 1]\n"
     "a[j + 1] = t\nendif\nnext j\nnext i\ni = 0\nwhile i < 29 && a[i] <> a[20]\nw = w + a[i]\ni = i + 1\n"
     "endwhile\nfor i = 0 to 9\nfor j = 0 to 5\nselect (i * 7 + j * 3) % 23\ncase 0\nv = v + 1\ncase 3 to 7\n"
     "v = v + j\ncase 10\nv = v - i\ndefault\nv = v + 2\nendselect\nnext j\nnext i\nds = fd(6.0)\n"
     "for i = 1 to 30\ntick(i)\nnext i\nfor j = 0 to 5\nfor i = 0 to 4\nm[i][j] = i + j\nz = z + m[i][j]\n"
     "next i\nnext j\nend_script\n",
     32},
    // indices i + c and i - c of every element kind, read and written, of a global's
    // and a local's array and of a structure's field, then of an index variable
    // that holds a byte and a float, and one out of range at the end
    {"index_offsets",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\nint a[12];\nbyte b[12];\n"
     "word w[12];\ndouble d[12];\nfloat f[12];\ntPt p[12];\nbyte bi;\nendvar\nfunc shift(int n)\nvar\n"
     "int c[8];\nint k;\nendvar\nfor k = 1 to 6\nc[k + 1] = c[k - 1] + k * n\nnext k\n"
     "return c[7] + c[k - 2]\nendfunc\nfor i = 1 to 10\na[i + 1] = a[i - 1] + i\n"
     "b[i - 1] = b[i + 1] + a[i] * 40\nw[i + 1] = w[i - 1] - 7\nd[i + 1] = d[i - 1] * 0.5 + i\nf[i - 1] = i\n"
     "p[i + 1].x = p[i - 1].x + i\n"
     "s = s + shift(i) + a[i + 1] + b[i - 1] + w[i + 1] + d[i + 1] + f[i - 1] + p[i + 1].x\nnext i\n"
     "bi = 3\ns = s + a[bi + 1] + a[bi - 2]\ni = 2.5\ns = s + a[i + 1]\ni = 0\ns = s + a[i - 1]\n"
     "end_script\n",
     26},
    // runs of groups over a function's locals and globals: a loop whose
    // body runs on from group to group, an if leaving the run in its middle,
    // operators on values calls left on the stack: an int function's result
    // shifted, masked, divided and compared, float and double results in
    // expressions and compared after the calls, && and || of such comparisons;
    // a function whose result is an int or a float by turns; a division by
    // zero of two results at the end
    {"call_results",
     "var\ndouble dd;\nfloat ff;\nint bits;\nendvar\nfunc fi(int n)\nreturn n * 7 + 3\nendfunc\n"
     "func fh(float x)\nreturn x * 0.5\nendfunc\nfunc fd(double x)\nreturn x * x\nendfunc\nfunc any(int n)\n"
     "if n % 3 == 0 then\nreturn n * 0.5\nendif\nreturn n\nendfunc\nfor i = 1 to 12\n"
     "bits = bits + (((fi(i) << 2) & 1023) ^ (fi(i % 5) >> 1)) - fi(i) % 7 + fi(i) / 3\n"
     "ff = fh(ff) + fh(i) * 2.0 - fh(1.5) / fh(i)\n"
     "if fd(i % 5 + 0.5) > fd(2.0) && fi(i) >= 30 || fi(i) == 10 then\ndd = dd + fd(i * 0.5) - fd(1.5) * 2.0\n"
     "endif\nc = any(i) + any(i + 1) * 2\nk = fi(i) | fi(i + 1) & fi(2)\nnext i\nq = 10 / (fi(1) - fi(1))\n"
     "end_script\n",
     19},
    // an inner loop jumping back into it, a division by zero in the last call
    {"runs",
     "var\nint g;\nendvar\nfunc f(int n)\nvar\nint a;\nint b;\nfloat c;\nendvar\na = 1\nb = n\nc = 0.5\n"
     "while a < n\na = a + 1\nif a % 3 == 0 then\nb = b + a * 2\nc = c + b\nendif\ng = g + 1\nk = 0\n"
     "while k < a\nk = k + 2\nendwhile\nb = b - k + g % 5\nendwhile\nreturn a + b + c + 70 / (n - 9)\nendfunc\n"
     "r = 0\nfor i = 4 to 9\nr = r + f(i)\nnext i\nend_script\n",
     14},
    // statements longer than a slice, so that slices end and start at every
    // instruction of them: doubles left on the stack, element reads and a
    // write at computed indices, a call's arguments, a string chain, a
    // select on a computed value, several statements of one group
    {"long_statements",
     "var\ndouble d;\ndouble e;\nint a[8];\nstring s;\nint k;\nendvar\n"
     "func f(double x, int n)\nreturn x * n + 0.5\nendfunc\nfor i = 0 to 24\n"
     "d = d * 0.5 + e * 1.25 - (d + e) / (i + 1.5) + f(d + 1.0, i % 3) * (e - 2.0)\n"
     "a[(i * 3 + 1) % 8] = a[i % 8] + a[(i + 1) % 8] * 2 - i + a[(i + 5) % 8] / 3\n"
     "select (i * 7 + a[2]) % 5\ncase 0\nk = k + a[1] - a[2] + (k & 7) * (i | 3)\ncase 1 to 2\n"
     "s = s + itoa(i) + \"-\" + hex(k & 255, 2)\ndefault\ne = e - 0.25 * d + k / 4\nendselect\n"
     "k = k + 1\ne = e + k * 0.125 - d / 8.0\nk = k ^ (i << 2)\nnext i\nend_script\n",
     13},
    // a chain onto its target whose computed part divides by zero: the target
    // stays as it was before the chain
    {"string_chain_error",
     "var\nstring s;\nstring t;\nendvar\ns = \"ab\"\nt = \"q\"\nfor i = 1 to 5\n"
     "t = t + itoa(i) + \"-\" + itoa(10 / (3 - i)) + \";\"\ns = s + hex(i, 2) + itoa(i * 3)\nnext i\nend_script\n",
     7},
    // string chains onto a variable that is not their first part, built apart
    // and assigned (a global, a local, the target on the right too): itoa, hex
    // and substr of every kind of argument, empty results (substr kept in a
    // block, hex of no digits), another encoding's part that makes the rest
    // run by the instructions, a UTF-8 substr; strings compared (beyond the
    // 80 bytes a comparison reads too); at the end a number part (a local
    // int) that the rest of the chain's instructions refuse; ftoa, BinaryString
    // and the chr functions as parts (ftoa of a float too large for its text, a
    // code of no code page)
    {"string_chains_apart",
     "var\nstring s;\nstring t;\nstring u;\nstring e;\nstring w8;\nint k;\nint h;\nstring lg;\nstring lh;\nendvar\n"
     "func f(string p, int n)\nvar\nstring w;\nendvar\nw = substr(p, n, 3) + \"|\" + itoa(n, 3)\n"
     "return strlen(w) + strlen(substr(p, 1, n))\nendfunc\nfunc g(int n)\nvar\nstring loc;\nint a;\n"
     "int b;\nendvar\na = n\nb = 2\n"
     "loc = \"x\" + itoa(a) + loc\nloc = loc + hex(a, 2)\nreturn strlen(loc)\nendfunc\n"
     "func bad(int a)\nvar\nstring loc;\nint b;\nendvar\nb = 2\nloc = \"7\" + itoa(a) + b\n"
     "return strlen(loc)\nendfunc\n"
     "w8 = chr(300) + \"z\"\nfh = 1.0e30\n"
     "lg = \"01234567890123456789012345678901234567890123456789012345678901234567890123456789abcdef\"\n"
     "for i = -3 to 20\nh = i * 4099\n"
     "s = \"v\" + itoa(i) + \":\" + hex(h, 4) + \";\" + itoa(i, 4)\nt = substr(s, i % 5, 3)\n"
     "u = \"<\" + u\nif strlen(u) > 12 then\nu = substr(u, 2, 100)\nendif\ne = substr(s, 40, 2)\n"
     "e = e + substr(t, 0, 0)\ne = t + w8 + e\nw8 = substr(w8, 0, 2) + substr(e, 1, 1)\nif s == t then\n"
     "k = k + 100\nendif\nif t < \"v0\" then\nk = k + 1\nendif\nk = k + f(s, i % 4) + g(i)\n"
     "t = hex(i, 0)\ne = substr(s, -1, 3) + substr(s, 2, -1)\nlh = lg + itoa(i)\nif lg < lh then\nk = k + 1000\n"
     "endif\nif lh == lg then\nk = k + 3\nendif\nfl = i * 0.75\nb2 = i * 37\ncc = b2 & 511\n"
     "lh = ftoa(fl, 2, 2) + \"/\" + BinaryString(b2, 10) + chr(cc) + ansi_chr(65) + ftoa(fh, 3, 1)\n"
     "t = \"c\" + chr(cc)\nnext i\nz = bad(k)\nend_script\n",
     45},
    // a text walked character by character: substr into a variable, its
    // comparisons with constants and with strings of other encodings (code page
    // 850, Windows-1252, UTF-8; an empty one), CharAt of a global, a parameter,
    // a local and an array element at indices before, inside and behind the
    // text, a UTF-8 text ASCII up to a character beyond it; at the end a real
    // index and a number where the string belongs
    {"string_characters",
     "var\nstring s;\nstring c;\nstring as[3];\nstring e;\nstring s8;\nstring sa;\nstring su;\nint n;\nint k;\n"
     "int pos;\nstring u8;\nstring w;\nendvar\nfunc at(string p, int i)\nvar\nstring q;\nendvar\nq = substr(p, i, 4)\n"
     "return CharAt(p, i) * 3 + CharAt(q, 1) + strlen(q)\nendfunc\n"
     "s8 = chr(16) + chr(130) + \"a,9\"\nsa = ansi_chr(128) + ansi_chr(233) + \"b,0\"\n"
     "su = chr(300) + \"x\" + chr(8364) + \",5\"\nu8 = itoa(12) + \",x\" + chr(300) + \"5,\"\nfor i = 1 to 30\ns = s + itoa((i * 37) % 100) + \",\"\nnext i\n"
     "as[0] = s8\nas[1] = sa\nas[2] = su\nfor pos = -2 to strlen(s) + 2\nc = substr(s, pos, 1)\n"
     "if c == \",\" then\nk = k + n\nn = 0\nelif c >= \"0\" && c <= \"9\" then\nn = n * 10 + CharAt(s, pos) - 48\n"
     "endif\nif c < e then\nk = k + 7\nendif\ne = substr(as[(pos + 3) % 3], pos % 6, 1)\nif e == c then\n"
     "k = k + 1000\nendif\nif e >= \"0\" && e != \"\" then\nk = k + CharAt(e, 0)\nendif\n"
     "k = k + CharAt(as[(pos + 3) % 3], pos % 7) + at(as[(pos + 4) % 3], pos % 5) + CharAt(s8, pos)\n"
     "k = k + CharAt(su, pos % 4) + CharAt(u8, pos % 9)\nw = substr(u8, pos % 8, 2)\nif w < \"5\" then\nk = k + 2\n"
     "endif\nk = k + strlen(w) + CharAt(w, 1)\nnext pos\nk = k + CharAt(s, 1.5)\nn = CharAt(k, 1)\nend_script\n",
     22},
    // text functions whose arguments are computed: operators, strlen, element
    // reads, a field and a Math function in a chain or alone, into globals and a local;
    // an argument reading the chain's own target; a division by zero in one
    {"text_computed_arguments",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\n"
     "var\nstring s;\nstring t;\nstring tail;\nstring u;\nint a[4];\nfloat fl;\nint k;\ntPt pt;\nendvar\n"
     "func f(int n)\nvar\nstring loc;\nint m;\nendvar\nm = n * 7\n"
     "loc = loc + itoa(n * 3 + 1, 4) + \"/\" + hex(m % 256 + n, 2)\nloc = \"[\" + substr(loc, n % 3, strlen(loc) - 2)\n"
     "return strlen(loc)\nendfunc\n"
     "for i = 1 to 9\na[i % 4] = a[i % 4] + i * 37\nfl = i * 0.25\n"
     "t = \"id\" + itoa((i * 13) % 23)\ns = s + t + \",\"\ns = s + itoa(strlen(s))\n"
     "tail = substr(s, strlen(s) - 4, 3)\nk = k + strlen(tail) + f(i)\n"
     "u = hex(a[i % 4] & 255, 2) + \":\" + ftoa(fl * 1.5, 2, 2) + itoa(Math.sqrt(i * 4))\n"
     "u = u + substr(t, i - 5, 2 - i) + itoa(a[(i + 1) % 4] - 100)\n"
     "pt.y = pt.y - i\nt = itoa(pt.y) + \"y\"\nu = itoa(100 / (i - 9)) + u\nnext i\nend_script\n",
     12},
    // a call's result taken by a write, a branch or a for test, each
    // followed by a statement that goes on from it: a global, a local, an
    // element and a field written, the next of a for, a local read after the
    // taker, a double result, a result in a recursion; a division by zero
    // after the last taker
    {"taken_results",
     "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\ntPt pt;\nint a[6];\ndouble d;\nendvar\n"
     "func add(int p, int q)\nreturn p + q\nendfunc\nfunc half(double x)\nreturn x * 0.5\nendfunc\n"
     "func deep(int n)\nvar\nint m;\nint t;\nendvar\nif n <= 0 then\nreturn 1\nendif\nm = deep(n - 1)\n"
     "t = m + n\nif add(t, n) > 6 then\nt = t - 1\nendif\nreturn t\nendfunc\n"
     "func loc(int k)\nvar\nint u;\nint v;\nendvar\nu = add(k, 2)\nv = u * 3\n"
     "for j = 0 to add(k % 3, 0)\nv = v + j\nnext j\nreturn v / (k - 11)\nendfunc\n"
     "s = 0\nfor i = 1 to 12\ns = add(s, i)\nnext i\nfor i = 0 to 5\na[i] = add(i, s)\npt.x = add(pt.x, a[i])\n"
     "d = half(d + i)\nr = r + deep(i % 4)\nnext i\nfor i = 8 to 12\nw = w + loc(i)\nnext i\nend_script\n",
     24},
    // the ways back of loops in frames near the stack's top, whose rooms and slots the
    // groups they leave check: a for over a local with an end computed each round, a while
    // whose body is several groups; the recursion ends with the stack full
    {"loops_near_full_stack",
     "func deep(int n)\nvar\nint k;\nint t;\nendvar\nt = 0\n"
     "for k = 0 to 3 - n % (2 + k * (k - k * (k - k * (k - k * k))))\nt = t + k\nnext k\n"
     "k = 0\nwhile k < 3 && t >= 0\nt = t + k * (k + k * (k + k * (k + k * (k + 1))))\n"
     "if k == 1 then\nt = t + 2\nendif\nk = k + 1\nendwhile\n"
     "if n > 0 then\nt = t + deep(n - 1)\nendif\nreturn t\nendfunc\nr = deep(6)\nq = deep(60)\nend_script\n",
     13},
    // slices ending inside a statement that a later one of its group follows, which the run
    // enters through its group's checks: the room of a deep expression in a recursion that
    // fills the stack (at budget 14, one slice ends inside "k = n * 3" of the last frame); a
    // breakpoint on the later statement
    {"later_statement_entered",
     "func deep(int n)\nk = n * 3\nu = k + (n + (k + (n + (k + 1))))\nif n > 0 then\nu = u + deep(n - 1)\n"
     "endif\nreturn u\nendfunc\nr = deep(3)\nq = deep(300)\nend_script\n",
     2},
    // for loops whose end is computed each round (a negative step, an outer variable the body
    // moves), a float variable's, and a while on into a body of several groups
    {"loop_ends_computed",
     "var\nfloat x;\nendvar\ns = 0\nfor i = 0 to 6\nfor j = 9 - i to i step -2\ns = s + j\nif j == 5 then\n"
     "i = i + 1\nendif\nnext j\nnext i\nfor x = 0.5 to 4 - s % 3\ns = s + 1\nnext x\nk = 0\n"
     "while k < 12 && s > 0\nif k % 3 == 0 then\ns = s - k\nelse\ns = s + 1\nendif\nk = k + 1\nendwhile\n"
     "end_script\n",
     8},
    // sums onto number locals of the form a string chain onto a local takes: ints, a byte that
    // wraps, floats and doubles with parts of other types, a string local beside them, and a
    // string part that the sum refuses
    {"frame_sums",
     "func f(int n)\nvar\nint t;\nint k;\nbyte b;\nfloat x;\nstring s;\nstring p;\nendvar\nlocal double d;\n"
     "p = \"ab\"\nt = 0\nfor k = n to 0 step -1\nt = t + k\nb = b + k + t\nx = x + k + b\nd = d + x + t\n"
     "s = s + p\nnext k\nif n == 9 then\nt = t + s\nendif\nreturn t + b + x + d + strlen(s)\nendfunc\n"
     "r = 0\nfor i = 1 to 9\nr = r + f(i)\nnext i\nend_script\n",
     8},
    // local variables of the plain types and of a double, made anew in each
    // call of a recursion; a recursion with locals till the stack is full
    {"local_declarations",
     "func lv(int n)\nvar\nint a;\nfloat f;\nstring s;\nbyte b;\nword w;\nbool q;\nendvar\nlocal double e;\n"
     "a = n * 2\nf = a * 0.5\ns = s + itoa(a)\nb = a + 250\nw = w + a\ne = e + f\nif n <= 0 then\n"
     "return a + f + strlen(s) + b + w + q + e\nendif\nreturn lv(n - 1) + a\nendfunc\n"
     "func over(int n)\nvar\nint x;\nint y;\nendvar\nx = n\nreturn over(n + 1) + x\nendfunc\n"
     "t = 0\nfor i = 1 to 4\nt = t + lv(i)\nnext i\nz = over(0)\nend_script\n",
     12},
    // loops whose bodies end in a local, a global and an element written before the endwhile,
    // which their statements run on past: a breakpoint on each endwhile line, slices ending
    // on either side of it
    {"endwhile_after_writes", kEndwhiles, 19},
    {"endwhile_after_local", kEndwhiles, 10},
    // conditions of && || ! over comparisons of ints, bytes and floats, in an if chain (a
    // breakpoint on its endif) and a while; at the end a right side that fails (a text
    // compared with a number) after a left side that holds
    {"conditions_mixed",
     "var\nbyte b;\nfloat f;\nstring s;\nendvar\nc = 0\ns = \"q\"\nfor i = -6 to 20\nb = i * 37\nf = i * 0.75\n"
     "if i >= 3 && (b > 100 || !(f <= 2.5)) then\nc = c + 1\nelif i > 15 && f > 1.0 || !(b == 0) then\n"
     "c = c + 10\nelse\nc = c - 1\nendif\nk = 0\nwhile k < 4 && !(b == k || f < 0.0 && k > 1)\nk = k + 1\nendwhile\n"
     "c = c + k\nnext i\nif c > 0 && s > 5 then\nc = 0\nendif\nend_script\n",
     16},
    // the narrower ints (byte, word, dword, bool) beside ints under every int operator, on
    // globals, a function's locals and parameters, word elements and constants: each type's wrap,
    // shifts by narrow counts, a dword beyond an int's range, && and || of them; a word divisor
    // that reaches 0 ends the script
    {"narrow_int_operands",
     "var\nbyte b;\nword w;\ndword u;\nword h;\nbool t;\nword wa[4];\nint r;\nint q;\nendvar\n"
     "func nf(word x, word y, dword z)\nlocal word lw;\nlocal word lh;\nlw = x * 3\nlh = y - 7\n"
     "return (lw + lh) * 2 - (lw >> 1) + (lh << 2) + (z & lw) + (z ^ lh) - (lw > lh) + (z % (x + 1))\nendfunc\n"
     "w = 65530\nh = 65500\nu = -6\nb = 250\nfor i = 1 to 30\n"
     "w = w + 3\nh = h + 5\nu = u + 3\nb = b + 7\nt = i & 1\nwa[i % 4] = w + i\n"
     "r = w + i\nr = r + (i - w) + h * i - (u * 3) + b / 3 + (w % 7) + (h / 5) + (u % 11) + (u / 7)\n"
     "r = r + (w & 255) + (h | 3) + (u ^ i) + (b << 2) + (w >> 3) + (h >> 1) + (i << b % 8) + (1 << w % 31)\n"
     "q = (w > i) + (h < 0) * 2 + (u >= w) * 4 + (b <> 7) * 8 + (h == i) * 16 + (t && w) * 32 + (h || 0) * 64\n"
     "q = q + wa[i % 4] * 3 - wa[(i + 1) % 4] / 5 + (wa[i % 4] > w) + (t - b) + (b - t) + (w - h) + (u < h)\n"
     "r = r + nf(w, h, u) + nf(i, -i, b)\nif w > 100 then\nr = r - 1\nendif\nnext i\n"
     "w = 3\nfor i = 1 to 5\nr = r / w + r % (w + 1)\nw = w - 1\nnext i\nend_script\n",
     29},
    // bytes, words, dwords (negative ones) and bools beside each other and ints under every int
    // operator and comparison, on globals, a function's locals and parameters, a word element and
    // constants, in conditions of an if and a while, while the run goes from one path to the other;
    // a dword divisor of 0 ends the script
    {"narrow_ints_both_paths",
     "var\nword h;\ndword g;\nbyte b;\nword w;\ndword u;\nbool t;\nword ha[4];\nint r;\nint q;\nendvar\n"
     "func f(int x, word y)\nvar\nbyte lh;\nword lw;\nendvar\nlh = x * 3\nlw = y + x\n"
     "return (lh + lw) * 2 - (lh >> 1) + (lw << 2) + (lh & 255) + (lh ^ y) - (lh > lw) + (lh % 7) + lh / (y + 1)\n"
     "endfunc\nh = -30000\ng = 7\nb = 250\nw = 65530\nfor i = 1 to 12\nh = h - 1000\ng = g * 3 - i\nb = b + 7\n"
     "w = w + 3\nu = u - 3\nt = i & 1\nha[i % 4] = h + i\nr = h + i\n"
     "r = r + (h - g) + h * g - (b * h) + h / 7 + (h % 9) + (g / b) + (w - h) + (u + h) + (t + h)\n"
     "r = r + (h & 0xFFF) + (h | 3) + (h ^ g) + (h >> 3) + (h << 2) + (b << 3) + (1 << g % 31) + (h >> b % 8)\n"
     "q = (h > g) + (h < 0) * 2 + (h >= b) * 4 + (g <> 7) * 8 + (h == ha[i % 4] - i) * 16 + (b < w) * 32\n"
     "q = q + (u > h) * 64 + (t && h) + (b || g)\nif h < g then\nq = q + 1\nendif\n"
     "while g > 1000 || g < -1000\ng = g / 2\nendwhile\nr = r + f(h, b) + f(g, i)\nnext i\ng = 0\nr = h / g\n"
     "end_script\n",
     -1, kPathsSwitched},
    // float for loops whose steps do not hit the end exactly (0.1, 0.7, -0.3), an int step on a
    // float variable, on globals and a function's locals, an end and a step the body changes, a
    // breakpoint on a float loop's next
    {"float_for_steps",
     "var\nfloat x;\nfloat e;\nfloat st;\nint n;\nendvar\n"
     "func fl(float a)\nlocal float k;\nlocal float s;\ns = 0.0\nfor k = a to a + 1.0 step 0.1\ns = s + k\nnext k\n"
     "for k = a to -a step -0.3\ns = s - k * 0.5\nnext k\nreturn s\nendfunc\n"
     "n = 0\nfor x = 0.0 to 2.0 step 0.1\nn = n + 1\nnext x\n"
     "e = 5.0\nfor x = 0.5 to e step 0.7\ne = e - 0.25\nn = n + x\nnext x\n"
     "for x = 10.0 to 0.0 step -1\nn = n + x * 2\nnext x\n"
     "st = 0.5\nfor x = 0.0 to 3.0 step st\nn = n + 1\nif x > 1.0 then\nst = st + 0.25\nendif\nnext x\n"
     "for i = 1 to 4\nn = n + fl(i * 0.5)\nnext i\nend_script\n",
     21},
    {"debug_breakpoints_toggled", kDebugged, -1, kToggled},
    {"debug_header_breakpoints", kCalled, -1, kHeaders},
    {"debug_body_start_breakpoints", kCalled, -1, kBodyStarts},
    {"debug_after_call_breakpoints", kCalled, -1, kAfterCall},
    {"debug_steps", kDebugged, -1, kSteps},
    {"debug_break_requests", kDebugged, -1, kBreaks},
    {"endifs", kEndifs, 30},
    {"endif_breakpoints", kEndifs, -1, kEndifBreaks},
    {"passed_endif_breakpoints", kEndifs, -1, kPassedEndifBreaks},
    {"local_sums", kLocalSums, 12},
    {"writes_on", kWritesOn, 16},
    {"branches_on", kBranchesOn, 7},
    {"for_bodies", kForBodies, 17},
    {"for_body_breakpoints", kForBodies, -1, kForBodyBreaks},
    {"for_line_breakpoints", kForBodies, -1, kForLineBreaks},
    // typed element reads and writes between instructions that run alone and
    // note or read the last component themselves (a member function, a pointer's field)
    {"components_noted",
     "typedef\ntP = struct\nint x;\nint y;\nendstruct;\nendtypedef\n"
     "var\nint a[8];\nbyte b[8];\ntP q;\nendvar\nfunc f(tP* p, int k)\np.x = p.x + k\nreturn p.y\nendfunc\n"
     "s = 0\nfor i = 0 to 7\na[i] = i\nn = b.len(0)\nb[i] = a[i] + 1\nm = a.len(0)\ns = s + a[i]\nq.y = b[i]\n"
     "t = f(&q, a[7 - i]) + q.x\nnext i\nend_script\n",
     12},
    // elements at indices of the narrower int types: a byte that wraps, a word and a char, an
    // int that turns negative, a bool, a dword, some with a constant added; used lengths taken
    // past by the writes
    {"narrow_indices",
     "var\nint a[300];\ndouble d[4];\nbyte k;\nword w;\nbool t;\ndword u;\nchar c;\nendvar\n"
     "k = 250\nw = 3\nn = 11\nu = 2\nfor i = 0 to 11\na[k] = a[w] + i\nk = k + 1\nw = (w * 2 + 1) % 280\nt = i % 2\n"
     "d[t] = d[u] + a[k] * 0.5\nc = 65 + i\ns = s + a[k] + a[t] + d[t] + a[c] + a[u]\nn = n - 1\nu = (u + 1) % 4\n"
     "s = s + a[n] + a[k + 3] + a[w - 1]\na[t + 1] = a[u + 1] + 1\nnext i\nend_script\n",
     10},
    // characters of strings by index: a global's that grows in the loop, a function's local
    // one, an empty one (no block) at 0, indices of a byte and with a constant added, past the
    // text inside the block; compared, summed and kept in a char; one past the block ends it
    {"string_characters",
     "var\nstring s;\nstring e;\nchar c;\nbyte b;\nendvar\nfunc f(int n)\nvar\nstring t;\nint k;\nendvar\n"
     "t = \"xy\" + itoa(n)\nk = 0\nfor j = 0 to strlen(t) - 1\nk = k * 3 + t[j]\nnext j\nreturn k + t[strlen(t) + 1]\n"
     "endfunc\ns = \"abcd\"\nfor i = 0 to 30\nb = i % 4\nc = s[b]\nif s[i % strlen(s)] == 'c' then\nn = n + i\nendif\n"
     "n = n + s[b + 1] + c + e[0] + f(i) + s[strlen(s)]\ns = s + chr(97 + i % 26)\nnext i\nx = s[4000]\nend_script\n",
     11},
    // the narrower ints (elements and variables of bytes, words, dwords, chars and bools)
    // assigned to ints, dwords, bytes and words, globals and a function's locals, each of its
    // own type too: a word above an int16's range, a dword beyond an int's, a byte into a word
    // that held more
    {"narrow_values_assigned",
     "var\nbyte bb[4];\nword ww[4];\ndword dd[2];\nbyte b;\nword w;\ndword u;\nchar c;\nbool t;\nint n;\nendvar\n"
     "func f(int k)\nvar\nint m;\nbyte lb;\nword lw;\nendvar\nlw = 4660\nm = bb[k]\nlb = ww[k]\nlw = bb[k]\n"
     "m = m + lw * 3 + lb\nlb = b\nm = m + lb\nlw = ww[k]\nm = m ^ lw\nreturn m\nendfunc\ndd[0] = 0 - 5\n"
     "dd[1] = 70000\nfor i = 0 to 20\nbb[i % 4] = i * 37\nww[i % 4] = 65535 - i * 999\nn = bb[i % 4]\n"
     "s = s + n\nn = ww[(i + 1) % 4]\ns = s + n\nu = dd[i % 2]\nn = u\ns = s ^ n\nb = ww[i % 4]\nw = bb[i % 4]\n"
     "w = b\nb = bb[(i + 2) % 4]\nc = 65 + i\nn = c\nt = i % 3\nn = n + t\nn = w + n\nu = b\nw = u\n"
     "s = s + n + b + w + f(i % 4)\nnext i\nend_script\n",
     13},
    // int results stored into narrower int variables (globals and a function's locals): a byte
    // that wraps past 255, a negative into a word, stores that leave the bits as they were (a
    // change all the same) beside an int's that does not change, an int into a bool and a float
    {"ints_into_narrow_variables",
     "var\nbyte b;\nchar c;\nword w;\ndword u;\nbool t;\nfloat f;\nendvar\nfunc g(int x)\nvar\nbyte lb;\n"
     "word lw;\nendvar\nlb = x + 250\nlw = lw - x * 700\nlb = lb + 0\nreturn lb + lw\nendfunc\nb = 250\n"
     "for i = 0 to 20\nb = b + 1\nc = 200 + i * 9\nw = w - 4000\nu = u - i\nb = b + 256\nt = i % 3\nf = i * 3\n"
     "w = w + 65536\nm = m * 1\nn = n + b + w + u + t + f + g(i) + m\nnext i\nend_script\n",
     22},
    // ! of comparisons: of ints, floats (a NaN among them), doubles and strings, as values and
    // as conditions of a while with || and of an if, one of a comparison that turns generic
    {"not_of_comparisons",
     "var\nfloat f;\nfloat nan;\ndouble d;\nstring s;\nendvar\nnan = Math.sqrt(-1.0)\ns = \"m\"\nfor r = 0 to 5\n"
     "i = 0\nwhile i < 4 || !(i % 3 == 0)\nn = n + !(i <= r)\nk = !(f > i)\nn = n * 2 + k\nk = !(nan < f)\n"
     "n = n * 2 + k\nk = !(d >= f)\nn = n * 2 + k\n"
     "if !(s == itoa(i)) then\nif !(i <> 2) then\nn = n + 100\nendif\nendif\nf = f + 0.5\nd = d - 0.25\ni = i + 1\nendwhile\n"
     "n = n % 100000 + i\nif r == 3 then\ni = 0.5\nk = !(i < 1)\nn = n + k\nk = !(s > \"a\")\nn = n + k\nendif\nnext r\n"
     "end_script\n",
     10},
    // && and || on the truths of comparisons, ! and each other, chained and nested, stored and
    // branched on, where a string compare and a float turn the comparisons' forms
    {"truths_combined",
     "var\nstring s;\nendvar\ns = \"k\"\nm = 3\nc = 0\nfor i = -3 to 12\nj = i * 5 % 7\n"
     "t = i < 2 || j > 3 || i == 9\nu = (j < 1) && i > 0 && !(i >= 8)\nv = (i > 4 && j < 3) || (i < 0 && j <> 1)\n"
     "w = s == \"k\" || m > i\nx = j && i > m\nif i > 5 && j > 1 || i < -1 && !(m < j) then\nc = c + 1\nendif\n"
     "while j < 6 && (j == 9 || !(j == i))\nj = j + 1\nendwhile\n"
     "c = (c * 3 + t + u * 2 + v * 4 + w * 8 + x * 16 + j) % 1000003\nif i == 6 then\nm = 2.5\ns = \"z\"\nendif\n"
     "next i\nend_script\n",
     9},
    // byte and word variables (globals and a function's locals) as indices of one and two
    // dimensions, alone and with a constant added, in either place of two; a byte that wraps;
    // a byte index beyond the array ends the script
    {"narrow_variable_indices",
     "var\nint m[4][300];\nint a[200];\nbyte gb;\nword gw;\nendvar\nfunc f(int n)\nvar\nbyte k;\nword w;\n"
     "int s;\nendvar\nk = 250\nw = 3\nfor i = 0 to n\nm[i % 4][k] = m[w % 4][gb] + i\na[gb] = a[k % 200] + w\n"
     "s = s + m[gw][k] + m[1][gb + 1] + a[w - 1] + a[gb]\nk = k + 3\nw = w * 5 % 700\ngb = gb + 7\n"
     "gw = (gw + 1) % 4\nnext i\nreturn s\nendfunc\ngb = 190\nr = f(30)\nr = r + f(12)\ngb = 220\nx = a[gb]\n"
     "end_script\n",
     9},
    // recursion of a function and of a procedure from another to the scope stack's depth
    // and beyond it, a breakpoint in the other's body after the returns
    {"scopes_beyond_their_depth", kPastScopeDepth, 15},
    // the text functions of strings giving numbers: strpos and its kinds, atoi, atof and the
    // Parse functions of globals, a parameter, a local, array elements and constants, empty
    // texts, positions before, inside and behind the text, a start of a float and of a string,
    // an index variable the Parse function moves on (a global's, a parameter's); at the end a
    // number where the needle belongs
    {"text_numbers",
     "var\nstring s;\nstring e;\nstring as[3];\nint k;\nfloat x;\nendvar\nfunc f(string p, int n)\nvar\n"
     "string q;\nint r;\nendvar\nq = substr(p, n, 4)\n"
     "r = strpos(p, q, 0) + stripos(p, \"AB\", n) * 3 + strrpos(q, \"b\", n) + strripos(p, \"b\")\n"
     "r = r * 7 + strpos2(p, \"cd\", n - 2) + atoi(q, 2, 1) + ParseHexString(p, 3, n) + atoi(\"\")\n"
     "r = r + ParseInteger(p, 2, &n) + n\n"
     "return r + atof(p, 0, n) * 2 + ParseBinaryString(q, 0, -1) + ParseFloat(q)\nendfunc\n"
     "s = \"12ab3cdAB0x1f 101 -7.5e1 ab\"\nas[0] = \"x ab\"\nas[1] = \"\"\nas[2] = \"0b101 7\"\nn = 0\n"
     "for i = 0 to 32\nj = i - 3\nk = i % 9\n"
     "n = n + strpos(s, \"ab\", j) + strpos(s, e, j) + strpos(e, \"a\", j) + strpos(as[i % 3], \" \", k)\n"
     "n = n * 3 + strrpos(s, \"b\", j) + strripos(as[i % 3], \"X\", 40) + strpos2(as[i % 3], \"ab\") + "
     "stripos(\"aXAb\", \"ab\", j)\n"
     "m = atoi(s, 2, k) + atoi(s, j, 0) + ParseInteger(as[i % 3], 3, j) + ParseHexString(s, 4, 10) + "
     "ParseBinaryString(as[2], 0, k - 2)\n"
     "x = x + atof(s, 4, 19) + ParseFloat(s, 0, j) + atof(e) + strpos(s, \"3\", x) + strpos(s, \"b\", as[2])\n"
     "v = ParseInteger(s, 0, &k)\nn = (n + m + f(s, i % 12) + v + k) % 1000003\nnext i\nw = strpos(s, n, 0)\n"
     "end_script\n",
     26},
    // one text function assigned to a string variable (globals, a local): texts of the same
    // and of another length, the same text again (no change), empty results into a text and
    // into an empty one, a part of the target itself, code page and UTF-8 texts meeting
    {"texts_assigned",
     "var\nstring s;\nstring t;\nstring u;\nstring w8;\nendvar\nfunc f(string p, int n)\nvar\nstring q;\nendvar\n"
     "q = substr(p, n, 3)\nq = substr(q, 1, 5)\nq = itoa(n * 7)\nreturn strlen(q) + n\nendfunc\n"
     "s = \"abcdefghij\"\nw8 = chr(300) + \"xy\"\nfor i = 0 to 20\nt = substr(s, i % 4, 3)\nt = substr(s, 1, 3)\n"
     "u = substr(t, 5, 2)\nu = substr(s, i % 3, 0)\nt = substr(t, 1, 9)\nu = substr(w8, 0, 2)\n"
     "u = substr(w8, 1, 2)\nw8 = chr(65 + i)\nu = substr(w8, 0, 1)\nw8 = chr(300 + i) + \"xy\"\n"
     "s = hex(i * 4099, 4)\ns = itoa(i)\nn = n + f(s, i % 4) + strlen(t) + strlen(u)\nnext i\nend_script\n",
     18},
    // numbers assigned from variables of another type (globals, a bound one, locals) and a
    // float result into an int: floats and doubles truncated into ints and narrower ints
    // (negative, halves, beyond the int range, NaN), ints and doubles into floats, ints and
    // floats into doubles; an assignment that converts counts as a change even where the value stays
    {"assign_converted",
     "var\nfloat f;\ndouble d;\nbyte b;\nword w;\nchar h;\nfloat g;\nint k;\nint n;\ndouble e;\nint b_k;\n"
     "float x;\nint s;\nendvar\nfunc conv(float p, double q, int m)\nlocal int j;\nlocal float r;\n"
     "local double t;\nlocal byte c;\nj = p\nr = q\nt = p\nc = q\nr = m\nt = m\nj = q\nreturn j + c + r + t\n"
     "endfunc\nd = Math.sqrt(-1.0)\nk = d\nf = d\nn = d\ns = conv(f, d, 5)\nx = -3.5\nfor i = 1 to 16\n"
     "f = x\nk = f\nb = f\nw = f\nh = f\ng = k\nk = x * -0.5\nd = x * 1.5\nn = d\ng = d\ne = f\ne = n\n"
     "b_k = f\nb_k = f\nn = 2147483647 - i\ng = n\ns = s + conv(f, d, n)\nx = x * -7.0 + 0.5\nnext i\n"
     "end_script\n",
     22},
};

class DecodedFormsTest : public ScriptRunTest {
 protected:
  void TearDown() override { Script_SetFastForms(true); }

  // The state a slice leaves, as text so that a difference shows where it is.
  std::string Snapshot(int result) {
    ScriptContext* c = ctx();
    // strings and doubles by what they hold: where their storage lies is no part of the language
    std::ostringstream s;
    auto value = [&](const ScriptValue& v) {
      if (v.type == STC_DOUBLE && v.value) s << std::hexfloat << Script_DoubleAt(v.value);
      else if ((v.type & ST_ATTR_CLEAR) == STC_STRING) s << '"' << (Script_TextOf(&v) ? Script_TextOf(&v) : "") << '"';
      else if (const auto* h = (v.type & ST_ARRAY_MASK) ? Script_Ptr<ScriptArrayHeader>(v.value) : nullptr) {
        s << "len " << h->len[0] << " {";  // the words of a small array of numbers
        const auto* words = Script_Ptr<uint32_t>(v.value + 64);
        // every element of every axis, as far as its block holds them
        const int32_t heap = Script_HeapSizeAt(v.value);
        const int32_t n = heap > 64 ? (heap - 64) / 4 : h->size[0];
        const bool texts = (v.type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK) == STC_STRING;
        for (int k = 0; words && k < n && k < 160; ++k) {
          const char* t = texts && k < h->size[0] ? static_cast<const char*>(TA_ToPtr(words[k], 1)) : nullptr;
          if (t) s << '"' << t << "\",";  // a string element by its text
          else s << words[k] << ",";
        }
        s << "}";
      } else s << v.value;
    };
    s << "r=" << result << " line=" << host()->errorLine << " pc=" << (c->pc - c->codeStart) << " depth=" << c->depth << " current=" << c->currentLine
      << " diag=" << c->diagOffset << " peak=" << c->peakDepth << " stack=" << c->stackChanged
      << " globals=" << c->globalsChanged << " bound=" << c->boundChanged << " go=" << c->goFlag << " halted=" << c->haltedFlag
      << " ended=" << c->run.mainEnded << " range=" << c->lineCodeStart << ".." << c->lineCodeEnd
      << " base=" << c->run.frameBase << " read=" << c->lastReadComponent << " written=" << c->lastWrittenComponent
      << " scopes=" << c->scopeDepth << "+" << c->scopesSkipped
      << " own=" << SCRIPT_STACK_BLOCKS - Script_StackBlocks()->freeCount << ":";  // the stack's own blocks taken
    // the scope stack up to its top (an entry above it is no scope of a frame: nothing reads it)
    for (int32_t k = 0; k < c->scopeDepth && k < SCRIPT_SCOPE_DEPTH; ++k) s << c->scopeStack[k] << ",";
    s << "\n";
    // the places just above the top too: what was popped is cleared
    for (uint32_t k = 0; k < c->depth + 4 && k < uint32_t(SCRIPT_STACK_SIZE); ++k)
      s << " [" << c->stack[k].v.type << ":", value(c->stack[k].v), s << ":" << c->stack[k].owner << "]";
    s << "\n";
    const ScriptVariable* g = Script_Globals();
    for (int k = 0; k < 12; ++k) s << " g" << k << "=" << g[k].value.type << ":", value(g[k].value);
    s << "\nran:";
    for (int k = 0; k < 40; ++k) s << (Script_LineTable()[k].flags & 1u);
    c->stackChanged = c->globalsChanged = c->boundChanged = 0;
    return s.str();
  }

  // The decoded form of source, compiled afresh with the fast forms on or off,
  // after three slices that end inside its loop; null where the forms are off.
  const ScriptDecodedCode* InsideTheLoop(const char* source, bool fast) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(source), 0) << ctx()->errorText;
    EXPECT_EQ(RunToEnd(3), -1) << "the third slice ends inside the loop";
    return fast ? Script_RunningDecodedCode(ctx()) : nullptr;
  }

  std::vector<std::string> Run(const Scenario& sc, bool fast, bool debugger, int budget) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(sc.source), 0) << sc.name << ": " << ctx()->errorText;
    for (int k = 0; k < SCRIPT_MAX_GLOBALS; ++k)  // globals named b_... are bound to a display variable
      if (!std::strncmp(Script_Globals()[k].name, "b_", 2)) Script_Globals()[k].binding = 0;
    ctx()->goFlag = 1;
    ctx()->debuggerActive = debugger ? 1 : 0;
    std::vector<std::string> states;
    for (int slice = 0; slice < 20000; ++slice) {
      if (debugger && slice == 3 && sc.breakpointLine >= 0) Script_LineTable()[sc.breakpointLine].flags |= 4u;
      bool commanded = false;
      for (const DebugAction* a = sc.actions; debugger && a && a->slice >= 0; ++a) {
        if (a->slice != slice) continue;
        if (a->what == 'b') Script_LineTable()[a->value].flags |= 4u;
        if (a->what == 'c') Script_LineTable()[a->value].flags &= ~4u;
        if (a->what == 'd') Script_SetDebugCommand(ctx(), a->value), commanded = true;
        if (a->what == 'p') ctx()->debuggerActive = a->value;
      }
      if (debugger && !commanded && ctx()->haltedFlag && !ctx()->goFlag) {
        // go on from the breakpoint, which stays set
        Script_SetDebugCommand(ctx(), 2);
      }
      int r = Script_RunSlice(host(), budget, 1);
      states.push_back(Snapshot(r));
      if (r || ctx()->run.mainEnded) break;
    }
    return states;
  }
};

TEST_F(DecodedFormsTest, EverySliceMatchesTheReference) {
  for (const Scenario& sc : kScenarios) {
    for (bool debugger : {true, false}) {
      for (int budget : {1, 2, 3, 4, 5, 7, 9, 11, 14, 500}) {
        std::vector<std::string> reference = Run(sc, false, debugger, budget);
        std::vector<std::string> decoded = Run(sc, true, debugger, budget);
        ASSERT_FALSE(reference.empty());
        size_t n = std::min(reference.size(), decoded.size());
        size_t k = 0;
        while (k < n && reference[k] == decoded[k]) ++k;
        ASSERT_EQ(k, reference.size()) << sc.name << (debugger ? " debugger" : " fast") << " budget " << budget
                                       << ": slice " << k << " differs\nreference:\n"
                                       << (k < reference.size() ? reference[k] : "(ended)") << "\ndecoded:\n"
                                       << (k < decoded.size() ? decoded[k] : "(ended)");
        ASSERT_EQ(decoded.size(), reference.size()) << sc.name;
      }
    }
  }
}

// After recursion beyond the scope stack's depth has returned, breakpoints in the
// calling function's body see that function's scope, on both engines.
TEST_F(DecodedFormsTest, ScopeAfterRecursionPastTheStackDepth) {
  for (bool fast : {false, true}) {
    Script_SetFastForms(fast);
    SetUp();
    ASSERT_EQ(Compile(kPastScopeDepth), 0) << ctx()->errorText;
    const ScriptSymbol* g = Script_FindSymbol(ctx(), 0, "g");
    ASSERT_NE(g, nullptr);
    ctx()->goFlag = 1;
    ctx()->debuggerActive = 1;
    Script_LineTable()[13].flags |= 4u;
    Script_LineTable()[15].flags |= 4u;
    int halts = 0;
    for (int slice = 0; slice < 2000 && !ctx()->run.mainEnded; ++slice) {
      ASSERT_EQ(Script_RunSlice(host(), 50, 1), 0) << ctx()->errorText;
      if (!ctx()->haltedFlag || ctx()->goFlag) continue;
      ++halts;
      EXPECT_EQ(Script_CurrentScope(ctx()), g->scope) << fast << " line " << ctx()->currentLine << " halt " << halts;
      EXPECT_EQ(ctx()->scopeDepth, 1) << fast << " halt " << halts;
      EXPECT_EQ(ctx()->scopesSkipped, 0) << fast << " halt " << halts;
      Script_SetDebugCommand(ctx(), 2);
    }
    EXPECT_EQ(halts, 9) << fast;  // line 15 again as down(2) returns into it
    EXPECT_EQ(ctx()->scopeDepth, 0) << fast;
  }
}

// The debugger path's marks of quiet lines are taken back where the line table
// changed: a breakpoint set on a line the slices before passed quietly stops the
// script there (a loop's body, a called function's header).
TEST_F(DecodedFormsTest, BreakpointStopsOnLinesPassedQuietlyBefore) {
  const struct {
    const char* source;
    int line;
  } cases[] = {{kScenarios[0].source, 2}, {kCalled, 3}};
  for (const auto& c : cases) {
    SetUp();
    ASSERT_EQ(Compile(c.source), 0);
    ctx()->goFlag = 1;
    ctx()->debuggerActive = 1;
    ASSERT_EQ(Script_RunSlice(host(), 200, 1), 0);
    ASSERT_EQ(Script_RunSlice(host(), 40, 1), 0);
    ASSERT_FALSE(ctx()->haltedFlag);
    Script_LineTable()[c.line].flags |= 4u;
    ASSERT_EQ(Script_RunSlice(host(), 40, 1), 0);
    EXPECT_TRUE(ctx()->haltedFlag) << c.line;
    EXPECT_EQ(ctx()->currentLine, c.line);
  }
}

// What changes between two slices is what the next one runs on, on both paths as on
// the reference: globals the caller writes, the program compiled anew (at the same
// place, of the same length), the fast forms switched off and on.
// A text function's member byte past the last one (code the compiler does not
// make): the decoded engine leaves it to its instruction, which does nothing.
TEST_F(DecodedFormsTest, TextFunctionOfNoMemberRunsAsTheReference) {
  const std::string head = "var\nstring s;\nint x;\nendvar\ns = \"12\"\nx = ";
  auto compiled = [&](const std::string& call) {
    EXPECT_EQ(Compile(head + call + "\nend_script\n"), 0);
    const uint8_t* area = Script_CodeArea();
    return std::vector<uint8_t>(area, area + (ctx()->codeStart - Script_CodeAddr()) + ctx()->codeLength);
  };
  auto run = [&](bool fast, bool debugger) {
    Script_SetFastForms(fast);
    SetUp();
    const std::vector<uint8_t> other = compiled("atof(s, 0, 0)");
    const std::vector<uint8_t> code = compiled("atoi(s, 0, 0)");
    EXPECT_EQ(code.size(), other.size());
    size_t member = 0;  // the one byte the two differ in
    for (size_t k = 0; k < code.size() && k < other.size(); ++k)
      if (code[k] != other[k]) member = k;
    EXPECT_EQ(code[member], 0);
    Script_CodeArea()[member] = 14;
    Script_NoteCodeChange();
    ctx()->goFlag = 1;
    ctx()->debuggerActive = debugger ? 1 : 0;
    const int r = RunToEnd();
    return std::vector<int32_t>{r, Int("x"), int32_t(ctx()->depth)};
  };
  for (bool debugger : {false, true}) {
    const std::vector<int32_t> reference = run(false, debugger);
    EXPECT_NE(reference[1], 12) << "the reference computes no atoi";
    EXPECT_EQ(run(true, debugger), reference) << (debugger ? "debugger" : "fast");
  }
}

TEST_F(DecodedFormsTest, ChangesBetweenSlicesAreSeen) {
  const std::string sevens = "s = 0\nfor i = 1 to 200\ns = s + i % 7\nnext i\nend_script\n";
  const std::string fives = "s = 0\nfor i = 1 to 200\ns = s + i % 5\nnext i\nend_script\n";
  auto run = [&](bool fast, bool debugger) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(sevens), 0);
    const int32_t length = ctx()->codeLength;
    ctx()->goFlag = 1;
    ctx()->debuggerActive = debugger ? 1 : 0;
    std::vector<int32_t> seen;
    auto slices = [&](int n) {
      for (int k = 0; k < n; ++k) EXPECT_EQ(Script_RunSlice(host(), 37, 1), 0);
      seen.push_back(Int("s")), seen.push_back(Int("i")), seen.push_back(int32_t(ctx()->depth));
    };
    slices(3);
    Script_FindVariable(ctx(), 0, "i")->value.value = 150;
    Script_FindVariable(ctx(), 0, "s")->value.value = 1000;
    slices(2);
    Script_SetFastForms(!fast);
    slices(2);
    Script_SetFastForms(fast);
    slices(1);
    EXPECT_EQ(Compile(fives), 0);
    EXPECT_EQ(ctx()->codeLength, length);
    ctx()->goFlag = 1;
    ctx()->debuggerActive = debugger ? 1 : 0;
    slices(1);
    EXPECT_EQ(RunToEnd(), 0);
    seen.push_back(Int("s"));
    return seen;
  };
  for (bool debugger : {false, true}) {
    const std::vector<int32_t> reference = run(false, debugger);
    EXPECT_EQ(reference.back(), 400) << "the new program's sum";
    EXPECT_EQ(run(true, debugger), reference) << (debugger ? "debugger" : "fast");
  }
}

// Slices taking turns with the run operations (the fast forms switched every slice) match
// the reference's at every slice: a function called from two places returns to each, the
// frames the run operations built and left between two decoded slices among them.
TEST_F(DecodedFormsTest, SlicesTakingTurnsWithTheRunOperations) {
  const char* const source =
      "func f(int n)\nlocal int k;\nk = 0\nwhile k < n\nk = k + 1\nendwhile\nreturn k\nendfunc\n"
      "s = 0\nfor i = 1 to 60\na = f(i % 2) + 1\ns = s + f(i % 3) * 2 + f(i % 2) * a\nnext i\nend_script\n";
  for (int budget = 2; budget <= 14; ++budget) {
    for (int first : {0, 1}) {
      auto run = [&](bool turns) {
        Script_SetFastForms(false);
        SetUp();
        EXPECT_EQ(Compile(source), 0);
        ctx()->goFlag = 1;
        std::vector<std::string> states;
        for (int slice = 0; slice < 5000 && !ctx()->run.mainEnded; ++slice) {
          Script_SetFastForms(turns && slice % 2 == first);
          const int r = Script_RunSlice(host(), budget, 1);
          states.push_back(Snapshot(r));
          if (r) break;
        }
        Script_SetFastForms(true);
        return states;
      };
      const std::vector<std::string> reference = run(false);
      const std::vector<std::string> decoded = run(true);
      ASSERT_EQ(decoded.size(), reference.size()) << "budget " << budget << " first " << first;
      for (size_t k = 0; k < reference.size(); ++k)
        ASSERT_EQ(decoded[k], reference[k]) << "budget " << budget << " first " << first << " slice " << k;
    }
  }
}

// A handler the host starts between slices, its frame where the main flow's calls built
// theirs, returns to the host, not where those calls went on; the main flow's calls then
// return where they were called from (every slice as the reference's).
TEST_F(DecodedFormsTest, HandlersStartedBetweenSlicesReturnToTheHost) {
  const char* const source =
      "g = 0\nfunc f(int n)\nlocal int k;\nk = n + 1\nreturn k\nendfunc\n"
      "func h()\nlocal int j;\nj = g + 2\ng = j\nreturn j\nendfunc\n"
      "s = 0\nfor i = 1 to 60\na = f(i)\ns = s + a + f(i % 3)\nnext i\nend_script\n";
  for (int budget = 2; budget <= 14; ++budget) {
    auto run = [&](bool fast) {
      Script_SetFastForms(fast);
      SetUp();
      EXPECT_EQ(Compile(source), 0);
      const ScriptSymbol* h = Script_FindSymbol(ctx(), 0, "h");
      EXPECT_NE(h, nullptr);
      ctx()->goFlag = 1;
      std::vector<std::string> states;
      int started = 0;
      for (int slice = 0; slice < 5000 && !ctx()->run.mainEnded; ++slice) {
        if (h && slice % 3 == 2 && !ctx()->run.handlingEvent && ctx()->depth == 0) {
          EXPECT_EQ(Script_BeginOutsideCall(ctx(), h), 0);
          Script_FinishOutsideCall(ctx(), 0, EVK_OTHER, nullptr);
          ++started;
        }
        const int r = Script_RunSlice(host(), budget, 1);
        states.push_back(Snapshot(r));
        if (r == 1) host()->errorCode = 0;  // the handler returned: the main flow goes on
        else if (r) break;
      }
      EXPECT_GT(started, 3);
      Script_SetFastForms(true);
      return states;
    };
    const std::vector<std::string> reference = run(false);
    const std::vector<std::string> decoded = run(true);
    ASSERT_EQ(decoded.size(), reference.size()) << "budget " << budget;
    for (size_t k = 0; k < reference.size(); ++k)
      ASSERT_EQ(decoded[k], reference[k]) << "budget " << budget << " slice " << k;
  }
}

// The loops reach their results on the fast forms (the reference agrees above).
TEST_F(DecodedFormsTest, LoopsComputeTheirResults) {
  ASSERT_EQ(Compile(kScenarios[1].source), 0);
  ASSERT_EQ(RunToEnd(), 0);
  int32_t expect = 0;
  for (int i = 1; i <= 200; ++i) expect += i % 7;
  EXPECT_EQ(Int("s"), expect);
  SetUp();
  ASSERT_EQ(Compile(kScenarios[3].source), 0);
  ASSERT_EQ(RunToEnd(), 0);
  int32_t t = 0;
  for (int i = 0; i <= 12; ++i) {
    for (int j = 0; j < i; ++j) t += j * i;
    if (t > 100) t -= 100;
  }
  EXPECT_EQ(Int("t"), t);
  SetUp();
  ASSERT_EQ(Compile(kScenarios[5].source), 0);
  EXPECT_EQ(RunToEnd(), 12) << "100 % 0";
}

// Calls on parameters of every kind compute what the language says, on both
// paths' engine, and the error five frames down stops the script there.
TEST_F(DecodedFormsTest, CallsOnEveryParameterKindComputeTheirResults) {
  const Scenario* sc = nullptr;
  for (const Scenario& s : kScenarios)
    if (std::string(s.name) == "call_parameter_kinds") sc = &s;
  ASSERT_NE(sc, nullptr);
  std::function<double(double, int)> rd = [&](double x, int n) {
    const double z = x + n;
    return n < 1 ? z : rd(z * 0.5, n - 1) + z;
  };
  double dg = 0;
  for (int i = 1; i <= 8; ++i) dg = dg + i * 0.25 * 2.0, dg = dg + rd(i * 1.5, i % 4);
  for (bool fast : {true, false}) {
    Script_SetFastForms(fast);
    SetUp();
    ASSERT_EQ(Compile(sc->source), 0) << ctx()->errorText;
    EXPECT_EQ(RunToEnd(), IE_DIV_ZERO);
    EXPECT_EQ(Text("g"), "aIHGFEDCB!");
    EXPECT_EQ(Int("k"), 160 + 8000 + 73);
    const ScriptVariable* v = Script_FindVariable(ctx(), 0, "dg");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Script_DoubleAt(v->value.value), dg);
  }
}

// Doubles in expressions stay in registers and a double variable keeps its
// block: a loop of double arithmetic and of calls with double parameters
// takes no heap block; a string chain onto its target, or one assigned to it, takes none per round
// (the string grows its block in steps; a slice that ends inside the chain
// leaves the copy the instructions make); strlen in a loop takes none.
// A function's own arrays of every kind hold what was stored (the reference
// agrees above); the int stored into a double element is refused at its line.
TEST_F(DecodedFormsTest, OwnArraysComputeTheirResults) {
  const Scenario* sc = nullptr;
  for (const Scenario& s : kScenarios)
    if (std::string(s.name) == "local_array_kinds") sc = &s;
  ASSERT_NE(sc, nullptr);
  ASSERT_EQ(Compile(sc->source), 0) << ctx()->errorText;
  EXPECT_EQ(RunToEnd(), IE_ILLEGAL_POINTER);
  EXPECT_EQ(host()->errorLine, 31);
  // f(n) = g (n * 0.5 + 2) + 3 letters + n + 3.0 + 4 letters + 4.75; t keeps the int part of each sum
  int32_t t = 0;
  for (int n = 0; n <= 3; ++n) t = int32_t(t + (1.5 * n + 16.75));
  EXPECT_EQ(Int("t"), t);
}

TEST_F(DecodedFormsTest, LoopsTakeNoHeapBlockPerRound) {
  auto allocations = [&](const char* source) {
    SetUp();
    EXPECT_EQ(Compile(source), 0) << ctx()->errorText;
    const uint32_t before = Script_HeapAllocCount();
    EXPECT_EQ(RunToEnd(), 0);
    return Script_HeapAllocCount() - before;
  };
  EXPECT_EQ(allocations("var\ndouble d;\ndouble e;\nendvar\nd = 1.0\nfor i = 1 to 2000\n"
                        "d = d * 1.0001 + e / 3.0 - i\ne = d\nnext i\nend_script\n"),
            0u);
  EXPECT_EQ(allocations("var\ndouble s;\nendvar\nfunc f(double x)\nif x < 2.0 then\nreturn x\nendif\n"
                        "return f(x - 1.0) + f(x - 2.0)\nendfunc\nfor i = 1 to 30\ns = s + f(8.0)\nnext i\nend_script\n"),
            0u);
  EXPECT_LT(allocations("var\nstring s;\nendvar\nfor i = 1 to 2000\ns = s + itoa(i) + \",\"\nnext i\nend_script\n"),
            200u);
  // a short string and a double passed to a function: blocks of the stack's own, given back on its
  // return (the one block is s's text)
  EXPECT_EQ(allocations("var\nstring s;\nendvar\nfunc f(string p, double d, int n)\nreturn strlen(p) + d + n\nendfunc\n"
                        "s = \"abc\"\nfor i = 1 to 2000\nk = f(s, i * 0.5, i)\nn = n + k\nnext i\nend_script\n"),
            1u);
  // a chain built apart goes into its target's block where it fits: one per longer text
  EXPECT_LT(allocations("var\nstring s;\nstring t;\nendvar\nfor i = 1 to 2000\n"
                        "s = \"a\" + itoa(i) + \",\" + hex(i, 4)\nt = substr(s, 1, 3)\nnext i\nend_script\n"),
            20u);
  // strlen reads its argument where it lies (texts longer than a stack block): a global, a
  // parameter, an array element
  EXPECT_LT(allocations("var\nstring s;\nstring a[3];\nendvar\nfunc f(string p)\nreturn strlen(p) + 1\nendfunc\n"
                        "s = \"01234567890123456789012345678901234567890123456789012345678901234567890123456789\"\na[1] = \"98765432109876543210987654321098765432109876543210987654321098765432109876543210\"\nfor i = 1 to 2000\nn = n + strlen(s) + strlen(a[i % 3])\nnext i\n"
                        "m = f(s)\nend_script\n"),
            200u);  // where a slice ends inside the statement, its instructions copy
  // so do strpos and the other text functions giving numbers
  EXPECT_LT(allocations("var\nstring s;\nendvar\nfunc f(string p)\nreturn strpos(p, \"9\", 3) + atoi(p, 3, 4)\n"
                        "endfunc\ns = \"01234567890123456789012345678901234567890123456789012345678901234567890123456789\"\n"
                        "for i = 1 to 2000\nn = n + strpos(s, \"45\", i % 70) + stripos(s, \"9\", 5) + atoi(s, 2, i % 80)\n"
                        "x = atof(s, 3, i % 9) + ParseHexString(s, 2, 7)\nnext i\nm = f(s)\nend_script\n"),
            200u);
}

// An operation that ran on ints turns into the typed one for ints; where its
// operands then hold other types (a's word made a float's, as no script can
// make it), it runs generically again and computes what the reference does.
TEST_F(DecodedFormsTest, TypedOperationsOnOtherTypesRunGenerically) {
  const char* source = "var\nint a;\nint b;\nint x[4];\nbyte y[4];\nendvar\nb = 4\ns = 0\nfor i = 1 to 100\n"
                       "s = s + a * b - a % b\nc = (a < b) + (a + 1.5)\nx[a] = b\ny[a] = b\nd = x[a] + y[a]\nnext i\n"
                       "end_script\n";
  auto run = [&](bool fast) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(source), 0) << ctx()->errorText;
    ScriptVariable* a = Script_FindVariable(ctx(), 0, "a");
    EXPECT_NE(a, nullptr);
    if (a) a->value.value = 3;
    EXPECT_EQ(RunToEnd(1), -1) << "the first slice ends inside the loop";
    int typed = 0;
    if (const ScriptDecodedCode* dc = fast ? Script_RunningDecodedCode(ctx()) : nullptr)
      for (const ScriptOp* op = dc->ops; op->kind != SVM_END; ++op) typed += op->kind >= SVM_KIND_COUNT;
    if (fast) { EXPECT_GE(typed, 7) << "the ints' operations are typed"; }
    if (a) a->value = {STC_FLOAT, Script_FloatToBits(2.5f)};
    const int r = RunToEnd();
    return std::vector<int32_t>{r, Int("s"), Int("c"), Int("d")};
  };
  const std::vector<int32_t> reference = run(false);
  EXPECT_NE(reference[1], 100 * (3 * 4 - 3)) << "the float counts";
  EXPECT_EQ(run(true), reference);
}

// Element writes of one index into a global's and a function's own array of
// every number kind turn typed and stay so, their results the reference's.
TEST_F(DecodedFormsTest, PlainElementWritesStayTyped) {
  const char* source =
      "func fill(int n)\nvar\nint own[8];\nbyte ob[8];\nendvar\nfor k = 0 to 7\nown[k] = k * n\nob[k] = k + n\n"
      "next k\nreturn own[n % 8] + ob[n % 8]\nendfunc\nvar\nint a[8];\nbyte b[8];\nword w[8];\ndouble d[8];\n"
      "endvar\nfor i = 0 to 39\na[i % 8] = i\nb[i % 8] = i * 3\nw[i % 8] = i * 900\n"
      "d[i % 8] = d[(i + 1) % 8] * 0.5 + 1.0\ns = s + fill(i) + a[(i + 3) % 8] + b[i % 8] + w[(i + 5) % 8] + d[i % 8]\n"
      "next i\nend_script\n";
  auto run = [&](bool fast) {
    if (const ScriptDecodedCode* dc = InsideTheLoop(source, fast)) {
      int generic = 0;
      for (const ScriptOp* op = dc->ops; op->kind != SVM_END; ++op) generic += op->kind == SVM_WRITE_ELEMENT;
      EXPECT_EQ(generic, 0);
    }
    EXPECT_EQ(RunToEnd(), 0);
    return Int("s");
  };
  const int32_t reference = run(false);
  EXPECT_EQ(run(true), reference);
}

// The run table with every operation counted where it runs, the table as it was back when
// it goes out of scope (the decoded form stays the one built before).
class CountedRunOps {
 public:
  CountedRunOps() {
    std::copy(std::begin(g_scriptRunOps), std::end(g_scriptRunOps), held);
    calls = 0;
    Count(std::make_index_sequence<256>());
  }
  ~CountedRunOps() { std::copy(std::begin(held), std::end(held), g_scriptRunOps); }
  static int Calls() { return calls; }

 private:
  template <size_t N>
  static void Counted(ScriptContext* c) {
    ++calls;
    held[N](c);
  }
  template <size_t... N>
  static void Count(std::index_sequence<N...>) {
    ((g_scriptRunOps[N] = &Counted<N>), ...);
  }
  static inline ScriptRunOp held[256];
  static inline int calls;
};

// Element reads and writes at indices of a narrower int type run in the decoded
// form: the loop's rounds after its first slices take no run operation, and
// its element operations are typed ones (a byte or word variable's index made an int).
TEST_F(DecodedFormsTest, NarrowIndicesRunDecoded) {
  const char* source = "var\nint a[65];\ndouble d[8];\nbyte k;\nword w;\nendvar\nfor i = 1 to 400\nk = i % 64\n"
                       "w = (i * 3) % 8\na[k] = a[k] + w\nd[w] = d[w] * 0.5 + a[k + 1]\nnext i\nend_script\n";
  const ScriptDecodedCode* dc = InsideTheLoop(source, true);
  ASSERT_NE(dc, nullptr);
  int elements = 0;
  for (const ScriptOp* op = dc->ops; op->kind != SVM_END; ++op)
    if (op->line == 10 || op->line == 11) {
      EXPECT_NE(op->kind, SVM_ELEMENT) << op->line;
      EXPECT_NE(op->kind, SVM_WRITE_ELEMENT) << op->line;
      elements += op->kind >= SVM_KIND_COUNT;
    }
  EXPECT_GE(elements, 5);
  int calls = 0;
  {
    CountedRunOps counted;
    EXPECT_EQ(RunToEnd(), 0);
    calls = CountedRunOps::Calls();
  }
  EXPECT_LT(calls, 20);
}

// Operators on two numeric types turn typed as those on one type do: once
// the loop ran, none of them is generic, and the results are the
// reference's; a real too large for an int under a remainder is the int it
// saturates to.
TEST_F(DecodedFormsTest, OperatorsOnMixedTypesTurnTyped) {
  const char* source =
      "var\nfloat f;\ndouble d;\nbyte b;\nword w;\nfloat big;\ndouble huge;\nendvar\nf = 0.5\nd = 0.25\n"
      "big = 3.0e9\nhuge = -1.0e12\nfor i = 1 to 50\nb = i * 7\nw = w + b\nf = f * 0.5 + i * 0.25\n"
      "d = d * 0.5 + f - i\ns = (i < f) + (d > f) * 2 + (b >= d) * 4 + (w <> i) * 8\n"
      "r = b * w + (b << 2) + (w & b) + w / b - (b && w)\nq = (b * f + d * w) * 100\nm = big % 7 + huge % 9 * 10\n"
      "next i\nend_script\n";
  auto run = [&](bool fast) {
    if (const ScriptDecodedCode* dc = InsideTheLoop(source, fast)) {
      int generic = 0, typed = 0;
      for (const ScriptOp* op = dc->ops; op->kind != SVM_END; ++op) {
        // (the loop's step on the for line: its next adds the step itself)
        generic += op->kind >= SVM_ADD && op->kind <= SVM_SHIFT && op->line != 12;
        typed += op->kind >= SVM_KIND_COUNT;
      }
      EXPECT_EQ(generic, 0);
      EXPECT_GE(typed, 25);
    }
    EXPECT_EQ(RunToEnd(), 0);
    return std::vector<int32_t>{Int("s"), Int("r"), Int("q"), Int("m")};
  };
  const std::vector<int32_t> reference = run(false);
  EXPECT_EQ(reference[3], INT32_MAX % 7 + INT32_MIN % 9 * 10);
  EXPECT_EQ(run(true), reference);
}

// Operators on values calls left on the stack turn typed as those on
// variables do: once the loop ran, none of them is generic. They read the
// values where their group's head found them; where the head takes them at
// another depth (the operations and the pin made for one value less, as no
// script can make them), the group runs alone and computes what the
// reference does.
TEST_F(DecodedFormsTest, OperationsOnCallResultsTurnTyped) {
  const char* source =
      "var\ndouble dd;\nfloat ff;\nint bits;\nendvar\nfunc fi(int n)\nreturn n * 7 + 3\nendfunc\n"
      "func fh(float x)\nreturn x * 0.5\nendfunc\nfunc fd(double x)\nreturn x * x\nendfunc\n"
      "for i = 1 to 200\nbits = bits + (((fi(i) << 2) & 1023) ^ (fi(i % 5) >> 1)) - fi(i) % 7 + fi(i) / 3\n"
      "ff = fh(ff) + fh(i) * 2.0 - fh(1.5) / fh(i)\nif fd(i % 5 + 0.5) > fd(2.0) && fi(i) >= 30 || fi(i) == 10 then\n"
      "dd = dd + fd(i * 0.5) - fd(1.5) * 2.0\nendif\nnext i\nr = dd * 1000\nq = ff * 1000\nend_script\n";
  auto run = [&](bool fast, bool moved) {
    if (const ScriptDecodedCode* dc = InsideTheLoop(source, fast)) {
      int generic = 0, typed = 0, pinned = 0;
      for (ScriptOp* op = dc->ops; op->kind != SVM_END; ++op) {
        if ((op->flags & SVMF_PINNED) && op->kind != SVM_CALL && op->kind != SVM_CALL_FRAME) {
          ++pinned;
          if (moved) --op->need;
        }
        if (op->a.kind != SPK_BORROWED && op->b.kind != SPK_BORROWED) continue;
        for (ScriptPlace* p : {&op->a, &op->b})  // read as made for one value less below
          if (moved && p->kind == SPK_BORROWED && p->base == SPLACE_FRAME) p->offset -= sizeof(ScriptValueSlot);
        generic += op->kind >= SVM_ADD && op->kind <= SVM_SHIFT;
        typed += op->kind >= SVM_KIND_COUNT;
      }
      EXPECT_EQ(generic, 0);
      EXPECT_GE(typed, 10);
      EXPECT_GT(pinned, 0);
    }
    EXPECT_EQ(RunToEnd(), 0);
    return std::vector<int32_t>{Int("bits"), Int("r"), Int("q")};
  };
  const std::vector<int32_t> reference = run(false, false);
  EXPECT_EQ(run(true, false), reference);
  EXPECT_EQ(run(true, true), reference);
}

// A frame's return address changed between slices to an instruction inside a
// group (where no group starts, as no call of a script leaves it): the return
// leaves it to the run operation and goes on there as the reference does.
TEST_F(DecodedFormsTest, ReturnsIntoNoGroupGoOnAsTheReference) {
  const char* source = "func f(int n)\nk = n * 3\nreturn k + 1\nendfunc\nx = 5 + f(2) * 4 - 1\ny = x + 1\nend_script\n";
  // the instruction offsets the reference runs through, one a slice
  std::vector<int32_t> offsets;
  Script_SetFastForms(false);
  SetUp();
  ASSERT_EQ(Compile(source), 0);
  ctx()->goFlag = 1;
  for (int k = 0; k < 100 && !ctx()->run.mainEnded && !host()->errorCode; ++k) {
    offsets.push_back(int32_t(ctx()->pc - ctx()->codeStart));
    Script_RunSlice(host(), 1, 1);
  }
  auto run = [&](bool fast, int32_t* moved) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(source), 0);
    ctx()->goFlag = 1;
    const int32_t base = ctx()->run.frameBase;
    std::vector<std::string> states;
    int r = 0;
    // one instruction a slice till the call has built the frame
    while (!r && ctx()->run.frameBase == base && states.size() < 100) {
      r = Script_RunSlice(host(), 1, 1);
      states.push_back(Snapshot(r));
    }
    EXPECT_NE(ctx()->run.frameBase, base);
    if (ctx()->run.frameBase == base) return states;
    ScriptValue& ret = ctx()->stack[ctx()->run.frameBase - 2].v;
    EXPECT_EQ(ret.type, uint32_t(STC_CODEADDR));
    if (fast) {
      // the first offset after the return address's at which no group starts
      const ScriptDecodedCode* dc = Script_RunningDecodedCode(ctx());
      EXPECT_NE(dc, nullptr);
      *moved = -1;
      for (int32_t o : offsets)
        if (dc && o > int32_t(ret.value) && dc->opAt[o] < 0 && *moved < 0) *moved = o;
      EXPECT_GE(*moved, 0);
    }
    ret.value = uint32_t(*moved);
    for (int k = 0; k < 100 && !r && !ctx()->run.mainEnded; ++k) {
      r = Script_RunSlice(host(), 500, 1);
      states.push_back(Snapshot(r));
    }
    return states;
  };
  int32_t moved = -1;
  const std::vector<std::string> decoded = run(true, &moved);
  ASSERT_GE(moved, 0);
  EXPECT_EQ(decoded, run(false, &moved));
}

// A field read or written through a pointer turns into the typed field form;
// where the structure it points to then has another type (r's word made
// tQ's, as no script can make it, whose second field is a byte at another
// offset) the form runs generically again and reads what the reference does.
TEST_F(DecodedFormsTest, TypedFieldFormsCheckTheStructuresType) {
  const char* source = "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\ntQ = struct\nbyte a;\nbyte b;\nint c;\n"
                       "endstruct;\nendtypedef\nvar\ntPt r;\ntQ q;\nendvar\nfunc f(tPt* p, int k)\np.x = p.x + k\n"
                       "return p.y + p.x\nendfunc\nr.y = 0x10203\nfor i = 1 to 100\ns = s + f(addr(r), i)\nnext i\n"
                       "end_script\n";
  auto run = [&](bool fast) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(source), 0) << ctx()->errorText;
    EXPECT_EQ(RunToEnd(1), -1) << "the first slice ends inside the loop";
    int typed = 0;
    if (const ScriptDecodedCode* dc = fast ? Script_RunningDecodedCode(ctx()) : nullptr)
      for (const ScriptOp* op = dc->ops; op->kind != SVM_END; ++op)
        typed += op->kind >= SVM_KIND_COUNT && op->n == 0 && (op->aux & ST_PTR);
    if (fast) { EXPECT_GE(typed, 3) << "the field operations are typed"; }
    ScriptVariable* r = Script_FindVariable(ctx(), 0, "r");
    ScriptVariable* q = Script_FindVariable(ctx(), 0, "q");
    EXPECT_TRUE(r && q);
    if (r && q) r->value.type = q->value.type;
    const int result = RunToEnd();
    return std::vector<int32_t>{result, Int("s")};
  };
  const std::vector<int32_t> reference = run(false);
  EXPECT_EQ(run(true), reference);
}

// Returns that give a double result an argument's block leave no block of
// the stack's own taken: after the calls every one is free again, on both
// paths, and the doubles agree with the reference.
TEST_F(DecodedFormsTest, CallsGiveBackTheStackBlocks) {
  const Scenario* sc = nullptr;
  for (const Scenario& s : kScenarios)
    if (!std::strcmp(s.name, "call_returns")) sc = &s;
  ASSERT_NE(sc, nullptr);
  std::string expect;
  for (bool fast : {false, true}) {
    for (bool debugger : {false, true}) {
      Script_SetFastForms(fast);
      SetUp();
      ASSERT_EQ(Compile(sc->source), 0) << ctx()->errorText;
      ctx()->debuggerActive = debugger ? 1 : 0;
      ASSERT_EQ(RunToEnd(), 0);
      const ScriptStackBlocks* blocks = Script_StackBlocks();
      EXPECT_EQ(blocks->freeCount, SCRIPT_STACK_BLOCKS) << (fast ? "fast" : "reference") << (debugger ? " debugger" : "");
      std::ostringstream dd;
      dd << std::hexfloat << Script_DoubleAt(Script_FindVariable(ctx(), 0, "dd")->value.value);
      if (expect.empty()) expect = dd.str();
      EXPECT_EQ(dd.str(), expect);
    }
  }
}

// String arguments copied into blocks of the stack's own take the heap as
// the reference's copies do: a short text none, one too long for a block a
// heap block per copy; every block is free again after the calls.
TEST_F(DecodedFormsTest, StringArgumentsTakeTheHeapAsTheReferenceDoes) {
  auto allocations = [&](bool fast, bool debugger, int rounds) {
    const std::string source =
        "var\nstring s;\nstring t;\nendvar\nfunc f(string a, string b)\nreturn 1\nendfunc\n"
        "s = \"short\"\nt = \"0123456789012345678901234567890123456789012345678901234567890123\"\nfor i = 1 to " +
        std::to_string(rounds) + "\nn = n + f(s, t) + f(\"lit\", s)\nnext i\nend_script\n";
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(source.c_str()), 0) << ctx()->errorText;
    ctx()->debuggerActive = debugger ? 1 : 0;
    const uint32_t before = Script_HeapAllocCount();
    EXPECT_EQ(RunToEnd(), 0);
    EXPECT_EQ(Script_StackBlocks()->freeCount, SCRIPT_STACK_BLOCKS);
    EXPECT_EQ(Script_FindVariable(ctx(), 0, "n")->value.value, uint32_t(rounds * 2));
    return Script_HeapAllocCount() - before;
  };
  for (bool fast : {false, true}) {
    for (bool debugger : {false, true}) {
      // per round: t's copy as the argument
      EXPECT_EQ(allocations(fast, debugger, 60) - allocations(fast, debugger, 20), 40u)
          << (fast ? "fast" : "reference") << (debugger ? " debugger" : "");
    }
  }
}

// A declaration of a double local is decoded (the calls of the function run
// on in the engine), and its double takes its block as the reference's
// declaration does, free again after the call.
TEST_F(DecodedFormsTest, DoubleLocalsAreDecodedAndTakeTheHeapAsTheReferenceDoes) {
  const char* const source =
      "var\ndouble s;\nendvar\nfunc f(int n)\nlocal int k;\nlocal double d;\nd = n * 0.5\nk = n\n"
      "return d + k\nendfunc\nfor i = 1 to 30\ns = s + f(i)\nnext i\nend_script\n";
  SetUp();
  ASSERT_EQ(Compile(source), 0) << ctx()->errorText;
  const ScriptDecodedCode* dc = Script_RunningDecodedCode(ctx());
  ASSERT_NE(dc, nullptr);
  int doubles = 0;
  for (const ScriptOp* op = dc->ops; op->kind != SVM_END; ++op)
    for (int k = 0; op->kind == SVM_LOCALS && k < op->n; ++k) doubles += dc->places[op->list + k].offset == STC_DOUBLE;
  EXPECT_EQ(doubles, 1);
  auto allocations = [&](bool fast, bool debugger) {
    Script_SetFastForms(fast);
    SetUp();
    EXPECT_EQ(Compile(source), 0) << ctx()->errorText;
    ctx()->debuggerActive = debugger ? 1 : 0;
    const uint32_t before = Script_HeapAllocCount();
    EXPECT_EQ(RunToEnd(), 0);
    EXPECT_DOUBLE_EQ(Script_ValueToDouble(&Script_FindVariable(ctx(), 0, "s")->value), 697.5);
    EXPECT_EQ(Script_StackBlocks()->freeCount, SCRIPT_STACK_BLOCKS);
    return Script_HeapAllocCount() - before;
  };
  for (bool debugger : {false, true})
    EXPECT_EQ(allocations(true, debugger), allocations(false, debugger)) << (debugger ? "debugger" : "fast");
}

// Only a sum of strings onto a string variable is decoded as an append: a
// number added to a frame slot ("i = i + 1" on a local int) is an ordinary
// group, and so is a sum of two frame slots, while a local string's chain
// stays an append; a chain or a text function assigned to a string variable
// is one built apart, after other statements of its line's group too.
TEST_F(DecodedFormsTest, OnlyStringSumsAreAppends) {
  auto appends = [&](const char* source, uint8_t flags = 0) {
    SetUp();
    EXPECT_EQ(Compile(source), 0) << ctx()->errorText;
    const ScriptDecodedCode* dc = Script_RunningDecodedCode(ctx());
    EXPECT_NE(dc, nullptr);
    int n = 0;
    for (const ScriptOp* op = dc ? dc->ops : nullptr; op && op->kind != SVM_END; ++op)
      n += op->kind == SVM_APPEND && (op->flags & flags) == flags;
    return n;
  };
  EXPECT_EQ(appends("func f(int a, int b)\nvar\nint x;\nendvar\nx = a + b\nreturn x\nendfunc\ny = f(2, 3)\n"
                    "end_script\n"),
            0);
  EXPECT_EQ(appends("var\nstring s;\nstring t;\nendvar\nfor i = 1 to 3\nk = i * 2\ns = \"a\" + itoa(k) + t\n"
                    "t = substr(s, 1, 2)\nt = t + \"x\"\nnext i\nend_script\n",
                    SVMF_FRESH),
            2);
  EXPECT_EQ(appends("func f(int r)\nvar\nint i;\nendvar\ni = 0\nwhile i < r\ni = i + 1\nendwhile\nreturn i\nendfunc\n"
                    "x = f(5)\nend_script\n"),
            0);
  // sums onto locals declared numbers are none; onto a string local, one
  EXPECT_EQ(appends(kLocalSums), 1);
  EXPECT_EQ(appends("func g(int r)\nvar\nstring s;\nendvar\ns = \"\"\nfor k = 1 to r\ns = s + \"ab\"\nnext k\n"
                    "return strlen(s)\nendfunc\nx = g(5)\nend_script\n"),
            1);
  // computed arguments: appends; one that reads the target too, built apart
  EXPECT_EQ(appends("var\nstring s;\nstring t;\nint a[3];\nendvar\nfor i = 1 to 3\nt = \"id\" + itoa((i * 7) % 5)\n"
                    "s = s + hex(a[i % 3] + 1, 2) + t\nt = substr(s, strlen(s) - 2, 2)\ns = s + itoa(strlen(s))\n"
                    "next i\nend_script\n"),
            4);
}

// Where the heap is full, statements that need a block stop the script with
// the memory's error on their own line, as the reference does, and leave the
// variable they read as it was: a text built apart for its target, the
// values of a call, the values pushed for a function of the language.
TEST_F(DecodedFormsTest, StatementsIntoAFullHeapFailOnTheirLine) {
  const char* const kStatements[] = {
      "t = s + s + s + s\n",
      "n = f(s)\n",
      "t = substr(s, 1, 70)\n",
      "n = strlen(s + s)\n",
  };
  const char kText[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
  for (const char* statement : kStatements) {
    for (int path = 0; path < 3; ++path) {  // the reference, the decoded fast and debugger paths
      const bool fast = path > 0;
      Script_SetFastForms(fast);
      SetUp();
      ctx()->debuggerActive = path == 2;
      const std::string source = std::string("var\nstring s;\nstring t;\nendvar\nfunc f(string p)\nreturn strlen(p)\n"
                                             "endfunc\nfor i = 1 to 3\n") + statement + "next i\nend_script\n";
      ASSERT_EQ(Compile(source), 0) << source;
      ScriptVariable* s = Script_FindVariable(ctx(), 0, "s");
      ASSERT_NE(s, nullptr);
      ASSERT_TRUE(Script_SetString(&s->value, kText, 0, 0));
      std::vector<TAddr> taken;  // the heap taken whole
      for (int32_t size = 1 << 20; size > 0; size /= 2)
        while (TAddr a = Script_HeapAlloc(size, SOWN_STACK)) taken.push_back(a);
      EXPECT_EQ(RunToEnd(), int(IE_OUT_OF_MEMORY)) << path << ": " << statement;
      EXPECT_EQ(host()->errorLine, 8) << path << ": " << statement;
      EXPECT_EQ(Text("s"), kText) << path << ": " << statement;
      for (TAddr a : taken) Script_HeapFree(a);
    }
  }
}

}  // namespace

